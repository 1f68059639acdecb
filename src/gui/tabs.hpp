// What the dashboard holds: its tab bar and the screen model of its panels.
#pragma once

#include "model/screen.hpp"
#include "platform/dash/theme.hpp"
#include "platform/dash/widgets.hpp"

namespace quillmoor::gui {

/// The screen model: four panels, one query identifier each, in panel order.
model::Screen sessionScreen();

/// The tab bar across the top: "sessions", "disk" and an unnamed tab, the first active, over
/// columns 0 to 99 of rows 1 to 3, without a border, styled by the theme.
platform::dash::TabBar dashboardTabs(const platform::dash::Theme& theme);

}  // namespace quillmoor::gui
