// The screen model of the dashboard's panels.
#pragma once

#include "model/screen.hpp"

namespace quillmoor::gui {

/// The screen model: four panels, one query identifier each, in panel order.
model::Screen sessionScreen();

}  // namespace quillmoor::gui
