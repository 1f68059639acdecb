// Whether `load` opens the fleet view of every profile: the `dashboard` setting.
#pragma once

#include <string_view>

namespace quillmoor::fleet {

/// True when the setting's value is "fleet", in any letter case.
bool fleetDashboard(std::string_view settingValue);

/// The `dashboard` setting as the settings store answers it, read by fleetDashboard.
bool fleetDashboardWanted();

}  // namespace quillmoor::fleet
