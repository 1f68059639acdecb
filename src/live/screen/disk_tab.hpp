// The disk tab: databases by size with their rates, and the largest tables.
#pragma once

#include "live/screen/inputs.hpp"
#include "live/screen/layout.hpp"
#include "live/screen/state.hpp"
#include "platform/dash/canvas.hpp"
#include "platform/dash/glyphs.hpp"

namespace quillmoor::live::screen {

/// The disk tab: databases by size with their rates, and the connected database's largest tables.
void drawDiskTab(platform::dash::Canvas& canvas, const LiveInputs& in, const SessionsLayout& layout,
                 const platform::dash::Glyphs& glyphs);

}  // namespace quillmoor::live::screen
