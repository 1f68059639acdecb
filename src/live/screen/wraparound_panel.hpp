// Transaction-ID ages: each database against autovacuum's freeze age and the wraparound limit,
// the oldest tables, and what holds the horizon back.
#pragma once

#include <cstdint>
#include <string>

#include "monitor/wraparound.hpp"
#include "platform/dash/canvas.hpp"
#include "platform/dash/glyphs.hpp"

namespace quillmoor::live::screen {

/// An age as a person compares them: "183M" from a million on, the number below.
std::string millions(std::int64_t age);

/// The style of an age: plain, past the freeze age, near the limit.
platform::dash::Style ageStyle(std::int64_t age, std::int64_t freezeMaxAge);

/// The panel's title, with the two ages the figures are measured against.
std::string wraparoundTitle(const monitor::WraparoundSample& sample);

/// Draws `sample` in `rect` (no frame): one line per database, oldest first, then the oldest
/// tables and the horizon's holders, as many lines as fit.
void drawWraparound(platform::dash::Canvas& canvas, const platform::dash::Rect& rect,
                    const monitor::WraparoundSample& sample, const platform::dash::Glyphs& glyphs);

}  // namespace quillmoor::live::screen
