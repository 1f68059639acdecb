// The sessions tab: the connection gauge, sessions per user and the sessions not idle.
#pragma once

#include "live/screen/inputs.hpp"
#include "live/screen/layout.hpp"
#include "live/screen/state.hpp"
#include "platform/dash/canvas.hpp"
#include "platform/dash/glyphs.hpp"

namespace quillmoor::live::screen {

/// The sessions tab: the connection gauge, sessions per user and the sessions not idle.
void drawSessionsTab(platform::dash::Canvas& canvas, const LiveInputs& in, const ViewState& state,
                     const SessionsLayout& layout, const platform::dash::Glyphs& glyphs);

}  // namespace quillmoor::live::screen
