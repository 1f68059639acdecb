// Whether the dashboard runs as the live view: the `dashboard` setting.
#pragma once

#include <string_view>

namespace quillmoor::live {

/// True when the setting's value is "live", in any letter case.
bool liveDashboard(std::string_view settingValue);

/// The `dashboard` setting as the settings store answers it, read by liveDashboard.
bool liveDashboardWanted();

}  // namespace quillmoor::live
