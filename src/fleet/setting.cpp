// Whether `load` opens the fleet view of every profile: the `dashboard` setting.
#include "fleet/setting.hpp"

#include "platform/settings/store.hpp"
#include "platform/text/ascii.hpp"

namespace quillmoor::fleet {

bool fleetDashboard(std::string_view settingValue) {
    return platform::text::asciiLower(settingValue) == "fleet";
}

bool fleetDashboardWanted() { return fleetDashboard(platform::settings::global().get("dashboard")); }

}  // namespace quillmoor::fleet
