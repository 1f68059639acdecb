// Reading a chosen profile file whole, keeping whatever arrived before a failure.
#include "cmd/load_read.hpp"

#include "platform/sys/home.hpp"
#include "platform/sys/read_file.hpp"
#include "profile/profile.hpp"

namespace quillmoor::cmd {

std::string readProfileBytes(const std::string& path) {
    // What stopped the reading needs no word of its own: the profile reader refuses what is
    // left. A file over the bound reads as nothing, even one that grew past it while being
    // read: its first megabyte could otherwise pass for a whole profile.
    platform::sys::FileRead read = platform::sys::readRegularFile(path, maxProfileBytes);
    if (read.tooLarge) return {};
    return std::move(read.bytes);
}

std::string homeForPaths() {
    auto home = platform::sys::homeDirectory();
    return home.ok() ? home.value() : "~";
}

ProfileRead readProfile(const std::string& path, bool extended) {
    ProfileRead out;
    const std::string bytes = readProfileBytes(path);
    out.nothingRead = bytes.empty();
    if (!extended) {
        out.details = profile::decodeProfile(bytes);
        return out;
    }
    auto read = profile::decodeExtendedProfile(bytes, homeForPaths());
    if (read.ok())
        out.details = std::move(read).value();
    else
        out.why = read.error();
    return out;
}

}  // namespace quillmoor::cmd
