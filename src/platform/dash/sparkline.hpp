// Small trend drawings: a one-line sparkline of a series and a chart of it over several rows,
// in block or braille characters, or ASCII for a terminal whose locale is not UTF-8.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/dash/canvas.hpp"
#include "platform/dash/glyphs.hpp"

namespace quillmoor::platform::dash {

/// How a sparkline packs its values: one per cell in eighth blocks, or two per cell in braille
/// dots (twice the history in the same room, four levels instead of eight).
enum class SparkStyle { Blocks, Braille };

/// The smallest and largest known value of a series.
struct SparkRange {
    double min = 0;
    double max = 0;
};

/// The range of the known values (NaN marks a value that was not sampled); none when no value
/// is known.
std::optional<SparkRange> sparkRange(std::span<const double> values);

/// The newest values of `values` (oldest first) that fit in `cells` cells, scaled between the
/// smallest and largest of them, as text of exactly `cells` single-cell characters; the drawing
/// is right-aligned, so the newest value is always the last cell. A value that was not sampled
/// (NaN) is a blank. A flat series sits on the lowest level when it is zero and mid-way
/// otherwise. The ASCII set (glyphs.unicode false) draws blocks in "_.-~=+*#" whatever `style`.
std::string sparkline(std::span<const double> values, int cells, SparkStyle style, const Glyphs& glyphs);

/// How many values of a series of `count` go into each of at most `columns` columns (at least 1).
std::size_t stretchFor(std::size_t count, std::size_t columns);

/// `values` (oldest first) taken `stretch` at a time, each stretch as its largest known value (NaN
/// when it has none), so that a short peak (the minute of an incident) is not averaged away.
std::vector<double> stretchPeaks(std::span<const double> values, std::size_t stretch);

/// A chart of `values` (oldest first) filling `rect`: the value scale on the left (largest at
/// the top, smallest at the bottom), the newest values as columns of eighth blocks ("#" in the
/// ASCII set) right-aligned, and on the bottom row the time axis, `axisLabels[i]` under the
/// column of value `i` where it fits (empty labels are skipped). `formatValue` writes the scale.
void drawChart(Canvas& canvas, const Rect& rect, std::span<const double> values,
               const std::vector<std::string>& axisLabels,
               const std::function<std::string(double)>& formatValue, Style style, const Glyphs& glyphs);

}  // namespace quillmoor::platform::dash
