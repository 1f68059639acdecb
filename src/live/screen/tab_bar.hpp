// The tab bar the dashboard shows across its top.
#pragma once

#include "platform/dash/theme.hpp"
#include "platform/dash/widgets.hpp"

namespace quillmoor::live::screen {

/// The tab bar across the top: "sessions", "disk" and an unnamed tab, the first active, over
/// columns 0 to 99 of rows 1 to 3, without a border, styled by the theme.
platform::dash::TabBar dashboardTabs(const platform::dash::Theme& theme);

/// The live view's own tab bar: one tab per LiveTab, in its order, the first active; led by
/// "servers" when the view was opened from the fleet.
platform::dash::TabBar liveTabs(const platform::dash::Theme& theme, bool serversTab = false);

}  // namespace quillmoor::live::screen
