// The load command's action: listing, chooser, profile read, handle and dashboard.
#include "cmd/load.hpp"

#include <string>
#include <vector>

#include "cmd/chooser.hpp"
#include "cmd/load_fleet.hpp"
#include "cmd/load_hosts.hpp"
#include "cmd/load_labels.hpp"
#include "cmd/load_read.hpp"
#include "database/database.hpp"
#include "fleet/setting.hpp"
#include "gui/gui.hpp"
#include "logger/logger.hpp"
#include "platform/settings/store.hpp"
#include "platform/sys/exit.hpp"
#include "platform/sys/home.hpp"
#include "profile/profile.hpp"
#include "profile/setting.hpp"

namespace quillmoor::cmd {

namespace sys = platform::sys;

void runLoad() {
    if (fleet::fleetDashboardWanted()) {
        runFleetLoad();
        return;
    }
    const NameSlot result;
    const std::vector<std::string> pgHosts = readHosts();

    host hostChoice;
    hostChoice.tic = 60;
    hostChoice.t = "choose db to load, \"l\" or enter will load your choice";
    hostChoice.choices = pgHosts;
    const bool extended = profile::extendedProfilesWanted();
    if (extended)
        hostChoice.labels =
            chooserLabels(platform::settings::global().get("hostsDirectory"), pgHosts, homeForPaths());
    hostChoice.choice = 0;
    hostChoice.Quitting = false;
    hostChoice.File = result;

    // The menu has given the terminal back by the time it returns, error or not; an error has
    // already said all there is to say (nothing).
    if (!runChooser(std::move(hostChoice)).ok()) sys::exitProcess(1);

    const auto chosen = result.take();
    if (!chosen) return;  // quit, countdown, or a caught failure: nothing was chosen
    const std::string& fn = *chosen;

    const std::string path = profile::profilePath(platform::settings::global().get("hostsDirectory"), fn);
    ProfileRead read = readProfile(path, extended);
    std::optional<model::HostDetails>& data = read.details;
    const std::string& why = read.why;
    if (!data) {
        logger::Log entry{"error", {{"loadFailed", fn}}, "config not loaded"};
        if (!why.empty()) entry.Fields.emplace("reason", why);
        logger::Lgr(entry);
        sys::messageLine("invalid config file. " + why);
        sys::exitProcess(1);
    }

    logger::Lgr(logger::Log{"info", {{"loaded", fn}}, "config loading to ui"});
    database::Database db = database::New(*data);
    gui::Gui(db, *data);
}

}  // namespace quillmoor::cmd
