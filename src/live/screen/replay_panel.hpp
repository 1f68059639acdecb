// What a replay draws: the time line along the bottom and the header's word that this is a
// recording, and of when.
#pragma once

#include <span>
#include <string>

#include "live/screen/replay_view.hpp"
#include "platform/dash/canvas.hpp"
#include "platform/dash/glyphs.hpp"

namespace quillmoor::live::screen {

/// A replay as the screen draws it.
struct ReplayInputs {
    const ReplayView* view = nullptr;
    std::span<const TimePoint> times;  ///< every sample's time, oldest first
};

/// What a tab of a replay says in place of figures its sample did not read.
inline constexpr const char* kNotRecorded = "not recorded at this time: the tab was not shown then";

/// "RECORDING 2027-01-15 08:00:02" (local time of the sample shown).
std::string replayTitle(const ReplayInputs& replay);

/// The time line on `row`: the sample's time, a track with its place, the count and the speed,
/// and the keys; or the time being typed after g, or the message of the last key.
void drawTimeline(platform::dash::Canvas& canvas, const platform::dash::Rect& row, const ReplayInputs& replay,
                  const platform::dash::Glyphs& glyphs);

}  // namespace quillmoor::live::screen
