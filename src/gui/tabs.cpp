// What the dashboard holds: its tab bar and the screen model of its panels.
#include "gui/tabs.hpp"

namespace quillmoor::gui {

model::Screen sessionScreen() {
    model::Screen screen;
    screen.Count = 4;
    screen.Queries = {"sessions.Limit", "sessions.Query", "sessions.Current", "sessions.identification"};
    return screen;
}

platform::dash::TabBar dashboardTabs(const platform::dash::Theme& theme) {
    platform::dash::TabBar tabs({"sessions", "disk", ""}, theme);
    tabs.block.rect = platform::dash::Rect{0, 1, 100, 4};
    tabs.block.border = false;
    return tabs;
}

}  // namespace quillmoor::gui
