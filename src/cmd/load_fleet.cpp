// The load command's fleet flow: every profile read, then the fleet view over them.
#include "cmd/load_fleet.hpp"

#include <string>
#include <vector>

#include "cmd/load_hosts.hpp"
#include "cmd/load_read.hpp"
#include "fleet/run.hpp"
#include "logger/logger.hpp"
#include "platform/settings/store.hpp"
#include "profile/profile.hpp"
#include "profile/setting.hpp"

namespace quillmoor::cmd {

void runFleetLoad() {
    const std::vector<std::string> names = readHosts();
    const std::string directory = platform::settings::global().get("hostsDirectory");
    // Extended profiles may point at another port, over TLS: each server is reached as its own
    // live view would reach it.
    const bool extended = profile::extendedProfilesWanted();
    std::vector<fleet::FleetProfile> profiles;
    for (const std::string& name : names) {
        ProfileRead read = readProfile(profile::profilePath(directory, name), extended);
        fleet::FleetProfile entry;
        if (read.details) {
            entry.target = fleet::targetFor(name, *read.details);
            entry.profile = std::move(read.details);
        } else {
            // The reading rules keep nothing of a file they cannot read, or of one they reject.
            entry.target.name = entry.target.host = name;
            entry.target.unreadable = read.nothingRead   ? "the file cannot be read"
                                      : read.why.empty() ? "invalid config file"
                                                         : "invalid config file. " + read.why;
            logger::Log line{"error", {{"loadFailed", name}}, "config not loaded"};
            if (!read.why.empty()) line.Fields.emplace("reason", read.why);
            logger::Lgr(line);
        }
        profiles.push_back(std::move(entry));
    }
    fleet::runFleet(std::move(profiles));
}

}  // namespace quillmoor::cmd
