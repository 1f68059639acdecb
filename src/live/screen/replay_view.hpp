// Replaying a recording in the live view: where on its time line the view is, what the time
// line keys do, and playing it back faster than it was recorded.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "live/screen/keys.hpp"
#include "platform/term/key_decoder.hpp"

namespace quillmoor::live::screen {

using TimePoint = std::chrono::system_clock::time_point;

/// The replay's state; `position` indexes the recording's samples.
struct ReplayView {
    std::size_t position = 0;
    int speed = 0;                      ///< 0 paused, else 1, 10 or 60 times as fast as recorded
    double played = 0;                  ///< recorded seconds played past the current sample
    std::optional<std::string> typing;  ///< after g: the time typed so far
    std::string message;                ///< a word about the last key, until the next one
};

/// What a key did in a replay.
enum class ReplayKey {
    NotMine,  ///< the view's own keys take it
    Handled,  ///< taken (the position may have moved)
};

/// Applies a time line key: Left and Right one sample, [ and ] a minute, { and } ten minutes,
/// g and a time typed as HH:MM[:SS] then Enter (Escape leaves it), Space through 1x, 10x, 60x
/// and paused. c, K, r, p, + and - are taken and do nothing in a recording (the message says
/// why for c and K). Keys are only taken while no box is open. `times` are the samples' times.
ReplayKey applyReplayKey(ReplayView& view, const platform::term::KeyEvent& key, ModalKind modal,
                         std::span<const TimePoint> times);

/// Plays `elapsed` of real time at the view's speed; at the last sample playing stops. True
/// when the position moved.
bool playReplay(ReplayView& view, std::chrono::duration<double> elapsed, std::span<const TimePoint> times);

/// The sample at `hh:mm[:ss]` of the day (local time) of `around`: the first sample at or
/// after it; nothing when the text is not such a time.
std::optional<std::size_t> sampleAtClock(std::string_view typed, TimePoint around,
                                         std::span<const TimePoint> times);

}  // namespace quillmoor::live::screen
