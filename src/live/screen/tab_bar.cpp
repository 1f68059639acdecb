// The tab bar the dashboard shows across its top.
#include "live/screen/tab_bar.hpp"

#include <string>
#include <vector>

namespace quillmoor::live::screen {

// Builds tab bars from a list of names and a theme, and turns the border off on both. The
// dashboard's bar gets a fixed rectangle, while the live view's keeps the default one.
platform::dash::TabBar dashboardTabs(const platform::dash::Theme& theme) {
    platform::dash::TabBar tabs({"sessions", "disk", ""}, theme);
    tabs.block.rect = platform::dash::Rect{0, 1, 100, 4};
    tabs.block.border = false;
    return tabs;
}

platform::dash::TabBar liveTabs(const platform::dash::Theme& theme, bool serversTab) {
    std::vector<std::string> names{"sessions", "disk", "locks", "activity", "replication"};
    // Inserting at the front moves the others up by one: "sessions" goes from index 0 to 1.
    if (serversTab) names.insert(names.begin(), "servers");
    platform::dash::TabBar tabs(std::move(names), theme);
    tabs.block.border = false;
    return tabs;
}

}  // namespace quillmoor::live::screen
