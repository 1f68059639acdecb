// The tab bar the dashboard shows across its top.
#include "live/screen/tab_bar.hpp"

namespace quillmoor::live::screen {

platform::dash::TabBar dashboardTabs(const platform::dash::Theme& theme) {
    platform::dash::TabBar tabs({"sessions", "disk", ""}, theme);
    tabs.block.rect = platform::dash::Rect{0, 1, 100, 4};
    tabs.block.border = false;
    return tabs;
}

platform::dash::TabBar liveTabs(const platform::dash::Theme& theme) {
    platform::dash::TabBar tabs({"sessions", "disk", "locks", "activity", "replication"}, theme);
    tabs.block.border = false;
    return tabs;
}

}  // namespace quillmoor::live::screen
