// Transaction-ID ages: each database against autovacuum's freeze age and the wraparound limit,
// the oldest tables, and what holds the horizon back.
#pragma once

#include "monitor/wraparound.hpp"
#include "platform/dash/canvas.hpp"
#include "platform/dash/glyphs.hpp"

namespace quillmoor::live::screen {

/// Draws `sample` in `rect` (no frame): one line per database, oldest first, then the oldest
/// tables and the horizon's holders, as many lines as fit.
void drawWraparound(platform::dash::Canvas& canvas, const platform::dash::Rect& rect,
                    const monitor::WraparoundSample& sample, const platform::dash::Glyphs& glyphs);

}  // namespace quillmoor::live::screen
