// The live view's screen as a pure function of its samples, its state and the terminal's size.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "gui/live_state.hpp"
#include "monitor/snapshot.hpp"
#include "platform/dash/canvas.hpp"
#include "platform/dash/glyphs.hpp"

namespace quillmoor::gui {

/// Everything drawn that is not view state.
struct LiveInputs {
    std::string host, database, user;                ///< as the profile names them
    const monitor::Snapshot* current = nullptr;      ///< the newest sample that came back
    const monitor::Snapshot* disk = nullptr;         ///< the newest sample with disk figures
    const monitor::Snapshot* diskBefore = nullptr;   ///< the one with disk figures before it
    const monitor::Snapshot* diskFirst = nullptr;    ///< the first one with disk figures
    std::optional<std::string> error;                ///< the last sample failed: why (password masked)
    std::optional<std::chrono::seconds> nextSampleIn;  ///< until the next sample; none while paused
    bool sampling = false;                           ///< a sample is under way
    std::chrono::system_clock::time_point now;       ///< for ages
};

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

/// The help text: one line per key.
std::string helpText();

}  // namespace quillmoor::gui
