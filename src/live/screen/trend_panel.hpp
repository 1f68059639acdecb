// The trends as the live view draws them: a sparkline for the header and the widened chart.
#pragma once

#include <string>

#include "live/screen/trend_view.hpp"
#include "platform/dash/canvas.hpp"
#include "platform/dash/glyphs.hpp"

namespace quillmoor::live::screen {

/// "conns ▁▃▅█ 42" (with "3-40 " before the sparkline when the range is asked for) in at most
/// `cells` cells; empty when there is no room for a useful sparkline or nothing recorded yet.
std::string trendText(const record::Trends& trends, const TrendView& view, int cells,
                      const platform::dash::Glyphs& glyphs);

/// The chosen figure over the whole window in a box filling `rect`, with the time axis.
void drawTrendChart(platform::dash::Canvas& canvas, const platform::dash::Rect& rect,
                    const record::Trends& trends, const TrendView& view,
                    const platform::dash::Glyphs& glyphs);

}  // namespace quillmoor::live::screen
