// What the chooser shows for each profile when profiles are extended: the port beside the name.
#include "cmd/load_labels.hpp"

#include "cmd/load_read.hpp"
#include "profile/address.hpp"
#include "profile/profile.hpp"

namespace quillmoor::cmd {

std::string chooserLabel(const std::string& name, int port) { return profile::hostWithPort(name, port); }

std::vector<std::string> chooserLabels(const std::string& directory, const std::vector<std::string>& names,
                                       std::string_view home) {
    std::vector<std::string> labels;
    labels.reserve(names.size());
    for (const std::string& name : names) {
        const auto read =
            profile::decodeExtendedProfile(readProfileBytes(profile::profilePath(directory, name)), home);
        labels.push_back(read.ok() ? chooserLabel(name, read.value().Options->Port) : name);
    }
    return labels;
}

}  // namespace quillmoor::cmd
