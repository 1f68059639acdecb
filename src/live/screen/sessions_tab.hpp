// The sessions tab: the connection gauge, sessions per user and the sessions not idle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "live/screen/inputs.hpp"
#include "live/screen/layout.hpp"
#include "live/screen/state.hpp"
#include "platform/dash/canvas.hpp"
#include "platform/dash/glyphs.hpp"

namespace quillmoor::live::screen {

/// The blockers' pids as they fit in `cells`: whole pids in their order, then "+N" for the
/// ones left out ("1641 +13"); "+N" alone when not one fits.
std::string blockersText(const std::vector<std::int64_t>& pids, int cells);

/// The sessions tab: the connection gauge, sessions per user and the sessions not idle.
void drawSessionsTab(platform::dash::Canvas& canvas, const LiveInputs& in, const ViewState& state,
                     const SessionsLayout& layout, const platform::dash::Glyphs& glyphs);

}  // namespace quillmoor::live::screen
