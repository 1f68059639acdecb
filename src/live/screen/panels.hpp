// The live view's screen as a pure function of its samples, its state and the terminal's size.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "live/screen/inputs.hpp"
#include "live/screen/state.hpp"
#include "platform/dash/canvas.hpp"
#include "platform/dash/glyphs.hpp"

namespace quillmoor::live::screen {

/// How many backend rows the sessions table shows at this size (for Page Up and Down).
std::size_t queryRows(int width, int height);

/// How much of the open box's text there is and how much shows, as drawn.
struct ModalShown {
    std::size_t lines = 0;
    std::size_t visible = 0;
};

/// The whole screen; `shown`, when given, receives the measure of the help or query text drawn.
platform::dash::Canvas drawLive(const LiveInputs& in, const ViewState& state, int width, int height,
                                const platform::dash::Glyphs& glyphs, ModalShown* shown = nullptr);

/// The lines of the lock tree and of the top statements as drawLive shows them, for the keys.
TabRows tabRowsOf(const LiveInputs& in);

/// The help text: one line per key.
std::string helpText();

}  // namespace quillmoor::live::screen
