// Drawing proportional bars: one bar, a gauge with figures and thresholds, and a list of bars.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dash/canvas.hpp"
#include "platform/dash/glyphs.hpp"

namespace quillmoor::platform::dash {

/// One stacked piece of a bar.
struct BarSegment {
    double value = 0;              ///< its amount, on the same scale as the bar's full length
    Style style;                   ///< its colour
    std::string_view ascii = "#";  ///< the character it is drawn with in the ASCII set
};

/// Draws a bar of `segments`, one after the other, from x on row y over `cells` cells, where
/// `scale` is the amount of the full length (anything over it is cut off). Each cell takes the
/// style of the segment it starts in; the bar ends with a partial block in the Unicode set and
/// rounds to whole cells in the ASCII set. Cells past the end are left as they are. Returns
/// the cells filled.
int drawBar(Canvas& canvas, int x, int y, int cells, double scale, const std::vector<BarSegment>& segments,
            const Glyphs& glyphs);

/// From this fraction of the maximum on, the gauge takes this style.
struct Threshold {
    double fraction = 0;
    Style style = {};
};

/// A labelled gauge: "label [bar] figures percent".
struct Gauge {
    std::string label;  ///< shown first, e.g. "Connections"
    double used = 0;
    double max = 0;                     ///< 0 or less: no percentage and an empty bar
    std::string figures;                ///< as the caller writes them, e.g. "87/100"
    Style style;                        ///< below every threshold
    std::vector<Threshold> thresholds;  ///< any order; the highest one reached wins
};

/// The style the gauge is drawn in for its current reading.
Style gaugeStyle(const Gauge& gauge);

/// The percentage shown, rounded down so that it never claims a threshold the colour has not
/// reached ("87%"); "-" without a maximum.
std::string gaugePercent(const Gauge& gauge);

/// Draws the gauge on the first row of `rect`: the label, a blank, the bar between brackets
/// in the gauge's style (with barEmpty for the unfilled part), a blank, the figures and the
/// percentage. The bar takes what the texts leave; when that is under 3 cells the figures go
/// first, then the label is cut.
void drawGauge(Canvas& canvas, const Rect& rect, const Gauge& gauge, const Glyphs& glyphs);

/// One row of a bar list.
struct BarItem {
    std::string label = {};                 ///< e.g. a user name (made safe when drawn)
    std::string figures = {};               ///< e.g. "12 (3 active)"
    std::vector<BarSegment> segments = {};  ///< its stacked amounts
};

/// Draws one item per row of `rect`, as many as fit: labels left-aligned in a column as wide as
/// the widest (at most a third of the width), figures right-aligned in a column as wide as the
/// widest, and a bar each in the rest, all on one scale: `scale`, or when it is 0 or less the
/// largest item total. Returns the number of items drawn.
std::size_t drawBarList(Canvas& canvas, const Rect& rect, const std::vector<BarItem>& items,
                        const Glyphs& glyphs, double scale = 0, Style labelStyle = {},
                        Style figureStyle = {});

}  // namespace quillmoor::platform::dash
