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

namespace quillmoor::cmd {

void runFleetLoad() {
    const std::vector<std::string> names = readHosts();
    const std::string directory = platform::settings::global().get("hostsDirectory");
    std::vector<fleet::FleetProfile> profiles;
    for (const std::string& name : names) {
        const std::string bytes = readProfileBytes(profile::profilePath(directory, name));
        auto details = profile::decodeProfile(bytes);
        fleet::FleetProfile entry;
        if (details) {
            entry.target = fleet::targetFor(name, *details);
            entry.profile = std::move(details);
        } else {
            // The reading rules keep nothing of a file they cannot read, or of one they reject.
            entry.target.name = entry.target.host = name;
            entry.target.unreadable = bytes.empty() ? "the file cannot be read" : "invalid config file";
            logger::Lgr(logger::Log{"error", {{"loadFailed", name}}, "config not loaded"});
        }
        profiles.push_back(std::move(entry));
    }
    fleet::runFleet(std::move(profiles));
}

}  // namespace quillmoor::cmd
