// Drawing proportional bars: one bar, a gauge with figures and thresholds, and a list of bars.
#include "platform/dash/bars.hpp"

#include <algorithm>
#include <cmath>

#include "platform/dash/layout.hpp"
#include "platform/text/display.hpp"

namespace quillmoor::platform::dash {

// Turns amounts into rows of character cells on a Canvas. drawBar is the core: it converts running
// sums of segment values into eighths of a cell, then picks a glyph and a style for each cell.
// drawGauge gives it a single segment, in the style gaugeStyle picks, and fits label, figures and
// percentage around it, while drawBarList works out shared columns and one scale and calls it once
// per row. drawBar writes only the cells it fills, so a caller that wants a visible empty part has
// to paint that first.
int drawBar(Canvas& canvas, int x, int y, int cells, double scale, const std::vector<BarSegment>& segments,
            const Glyphs& glyphs) {
    // NaN passes the test against 0, as every ordered comparison with it is false; only the
    // self-comparison catches it.
    if (cells <= 0 || scale <= 0 || !(scale == scale)) return 0;
    const long full = static_cast<long>(cells) * 8;
    // Where each segment ends, in eighths of a cell.
    std::vector<long> ends;
    double sum = 0;
    for (const BarSegment& s : segments) {
        // Negative and NaN values add nothing, so the ends never run backwards and the scan for a
        // cell's segment can move forward only.
        if (s.value > 0) sum += s.value;
        // The running sum is rounded, not each segment, so rounding errors do not add up along the
        // bar. 3 of 8 over 4 cells ends at 3 / 8 * 32 = 12 eighths.
        ends.push_back(std::clamp(std::lround(sum / scale * static_cast<double>(full)), 0L, full));
    }
    if (ends.empty()) return 0;
    long end = ends.back();
    // 12 eighths become (12 + 4) / 8 * 8 = 16, two cells, while 3 eighths become none. The result
    // cannot pass the full length, which is itself a multiple of 8.
    if (!glyphs.unicode) end = (end + 4) / 8 * 8;  // whole cells only
    int filled = 0;
    for (long cell = 0; cell * 8 < end; ++cell) {
        std::size_t k = 0;
        while (k + 1 < ends.size() && ends[k] <= cell * 8) ++k;
        // Between 1 and 8, as the loop runs only while the cell starts before the end; this keeps
        // the glyph index in range.
        const long eighths = std::min(8L, end - cell * 8);
        const std::string_view glyph =
            glyphs.unicode ? glyphs.eighths[static_cast<std::size_t>(eighths - 1)] : segments[k].ascii;
        canvas.text(static_cast<int>(x + cell), y, glyph, segments[k].style, 1);
        ++filled;
    }
    return filled;
}

Style gaugeStyle(const Gauge& gauge) {
    Style style = gauge.style;
    if (gauge.max <= 0) return style;
    const double fraction = gauge.used / gauge.max;
    // Starts below 0 so that a threshold at fraction 0 can win as well. Of two equal fractions the
    // first one listed stays.
    double best = -1;
    for (const Threshold& t : gauge.thresholds) {
        if (fraction >= t.fraction && t.fraction > best) {
            best = t.fraction;
            style = t.style;
        }
    }
    return style;
}

std::string gaugePercent(const Gauge& gauge) {
    if (gauge.max <= 0) return "-";
    // A negative reading shows as 0%, but there is no upper limit: 150 of 100 reads 150%.
    const double percent = std::max(0.0, gauge.used / gauge.max * 100.0);
    // A small epsilon so that 0.29/0.01 style ratios that should be whole stay whole.
    return std::to_string(static_cast<long>(std::floor(percent + 1e-9))) + "%";
}

void drawGauge(Canvas& canvas, const Rect& rect, const Gauge& gauge, const Glyphs& glyphs) {
    const Rect row = rowOf(rect, 0);
    if (row.empty()) return;
    const Style style = gaugeStyle(gauge);
    std::string label = text::displaySafe(gauge.label);
    std::string tail = text::displaySafe(gauge.figures);
    const std::string percent = gaugePercent(gauge);
    tail = tail.empty() ? percent : tail + " " + percent;
    const int width = row.width();
    constexpr int minBar = 3;
    // label + " [" + bar + "] " + tail
    auto barRoom = [&] {
        // Label and tail are captured by reference, so each call measures them as they are by
        // then. For "Conn" and "87/100 87%" in 30 cells: 30 - 5 - 3 - 10 = 12.
        const int labelPart = label.empty() ? 0 : text::textCells(label) + 1;
        return width - labelPart - 2 - 1 - text::textCells(tail);
    };
    if (barRoom() < minBar) tail = percent;
    if (barRoom() < minBar) {
        // Reserves the brackets, the smallest bar, the two blanks and the tail. In 10 cells with
        // "87%" that is 10 - 9 - 1 = 0, so the label goes entirely.
        const int labelRoom = std::max(0, width - (2 + minBar + 1 + text::textCells(tail)) - 1);
        label = text::fitCells(label, labelRoom, glyphs.ellipsis);
    }
    int x = row.x0;
    if (!label.empty()) {
        x += canvas.text(row, x, row.y0, label, Style{});
        x += 1;
    }
    const int bar = std::max(0, barRoom());
    if (bar > 0) {
        canvas.text(row, x, row.y0, "[", Style{});
        // The unfilled look goes down first over the whole bar, because drawBar leaves the cells
        // past its end alone.
        canvas.fill(Rect{x + 1, row.y0, x + 1 + bar, row.y1},
                    Style{Colour::Default, Colour::Default, false, false, true}, glyphs.barEmpty);
        drawBar(canvas, x + 1, row.y0, bar, gauge.max, {BarSegment{gauge.used, style}}, glyphs);
        canvas.text(row, x + 1 + bar, row.y0, "] ", Style{});
        x += bar + 3;
    }
    canvas.text(row, x, row.y0, tail, style);
}

std::size_t drawBarList(Canvas& canvas, const Rect& rect, const std::vector<BarItem>& items,
                        const Glyphs& glyphs, double scale, Style labelStyle, Style figureStyle) {
    if (rect.empty()) return 0;
    const std::size_t shown = std::min(items.size(), static_cast<std::size_t>(rect.height()));
    int labelWidth = 0, figureWidth = 0;
    double largest = 0;
    for (std::size_t i = 0; i < shown; ++i) {
        labelWidth = std::max(labelWidth, text::textCells(text::displaySafe(items[i].label)));
        figureWidth = std::max(figureWidth, text::textCells(text::displaySafe(items[i].figures)));
    }
    // Runs over all items, not just those shown, so a row's bar keeps its length when the height
    // of the rectangle changes.
    for (const BarItem& item : items) {
        double total = 0;
        for (const BarSegment& s : item.segments) total += std::max(0.0, s.value);
        largest = std::max(largest, total);
    }
    if (scale <= 0) scale = largest;
    labelWidth = std::min(labelWidth, rect.width() / 3);
    figureWidth = std::min(figureWidth, std::max(0, rect.width() - labelWidth - 1));
    // The 2 are the blanks on either side of the figures column.
    const int barWidth = std::max(0, rect.width() - labelWidth - figureWidth - 2);
    for (std::size_t i = 0; i < shown; ++i) {
        const int y = rect.y0 + static_cast<int>(i);
        const BarItem& item = items[i];
        canvas.text(
            rect, rect.x0, y,
            text::padCells(text::displaySafe(item.label), labelWidth, text::Align::Left, glyphs.ellipsis),
            labelStyle);
        const int fx = rect.x0 + labelWidth + 1;
        canvas.text(
            rect, fx, y,
            text::padCells(text::displaySafe(item.figures), figureWidth, text::Align::Right, glyphs.ellipsis),
            figureStyle);
        if (barWidth > 0) drawBar(canvas, fx + figureWidth + 1, y, barWidth, scale, item.segments, glyphs);
    }
    return shown;
}

}  // namespace quillmoor::platform::dash
