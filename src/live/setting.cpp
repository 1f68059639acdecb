// Whether the dashboard runs as the live view: the `dashboard` setting.
#include "live/setting.hpp"

#include "platform/settings/store.hpp"
#include "platform/text/ascii.hpp"

namespace quillmoor::live {

bool liveDashboard(std::string_view settingValue) {
    return platform::text::asciiLower(settingValue) == "live";
}

bool liveDashboardWanted() { return liveDashboard(platform::settings::global().get("dashboard")); }

}  // namespace quillmoor::live
