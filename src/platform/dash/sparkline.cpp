// Small trend drawings: a one-line sparkline of a series and a chart of it over several rows.
#include "platform/dash/sparkline.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "platform/text/display.hpp"
#include "platform/text/utf8.hpp"

namespace quillmoor::platform::dash {

namespace {

constexpr std::array<std::string_view, 8> kLowerBlocks = {"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
constexpr std::array<std::string_view, 8> kAsciiLevels = {"_", ".", "-", "~", "=", "+", "*", "#"};
// Braille dots of a column, bottom row first: the left column and the right one.
constexpr std::array<unsigned, 4> kLeftDots = {0x40, 0x04, 0x02, 0x01};
constexpr std::array<unsigned, 4> kRightDots = {0x80, 0x20, 0x10, 0x08};

// Where a value sits between the range's ends, 0..1; a flat series has no spread to show, so it
// sits at the bottom when it is zero (nothing happening) and mid-way otherwise.
double position(double value, const SparkRange& range) {
    if (range.max <= range.min) return range.max == 0 ? 0.0 : 0.5;
    return std::clamp((value - range.min) / (range.max - range.min), 0.0, 1.0);
}

int level(double value, const SparkRange& range, int levels) {
    return static_cast<int>(std::lround(position(value, range) * (levels - 1)));
}

std::string brailleCell(unsigned bits) {
    std::string out;
    text::appendUtf8(out, 0x2800 + bits);
    return out;
}

// The newest `count` values, padded in front with unknown ones so there are exactly `count`.
std::vector<double> newest(std::span<const double> values, std::size_t count) {
    std::vector<double> out(count, std::nan(""));
    const std::size_t take = std::min(count, values.size());
    std::copy(values.end() - static_cast<std::ptrdiff_t>(take), values.end(),
              out.end() - static_cast<std::ptrdiff_t>(take));
    return out;
}

}  // namespace

std::optional<SparkRange> sparkRange(std::span<const double> values) {
    std::optional<SparkRange> range;
    for (double v : values) {
        if (std::isnan(v)) continue;
        if (!range)
            range = SparkRange{v, v};
        else
            range = SparkRange{std::min(range->min, v), std::max(range->max, v)};
    }
    return range;
}

std::string sparkline(std::span<const double> values, int cells, SparkStyle style, const Glyphs& glyphs) {
    if (cells <= 0) return "";
    const bool braille = style == SparkStyle::Braille && glyphs.unicode;
    const std::size_t perCell = braille ? 2 : 1;
    const std::vector<double> shown = newest(values, static_cast<std::size_t>(cells) * perCell);
    const auto range = sparkRange(shown);
    std::string out;
    for (std::size_t cell = 0; cell < static_cast<std::size_t>(cells); ++cell) {
        if (braille) {
            unsigned bits = 0;
            for (std::size_t half = 0; half < 2; ++half) {
                const double v = shown[cell * 2 + half];
                if (std::isnan(v)) continue;
                const int height = level(v, *range, 4) + 1;  // every known value shows at least one dot
                for (int row = 0; row < height; ++row) bits |= (half == 0 ? kLeftDots : kRightDots)[row];
            }
            out += brailleCell(bits);
            continue;
        }
        const double v = shown[cell];
        if (std::isnan(v)) {
            out += " ";
            continue;
        }
        out += (glyphs.unicode ? kLowerBlocks : kAsciiLevels)[static_cast<std::size_t>(level(v, *range, 8))];
    }
    return out;
}

std::size_t stretchFor(std::size_t count, std::size_t columns) {
    if (columns == 0) return std::max<std::size_t>(count, 1);
    return std::max<std::size_t>((count + columns - 1) / columns, 1);
}

std::vector<double> stretchPeaks(std::span<const double> values, std::size_t stretch) {
    stretch = std::max<std::size_t>(stretch, 1);
    std::vector<double> peaks;
    peaks.reserve((values.size() + stretch - 1) / stretch);
    for (std::size_t start = 0; start < values.size(); start += stretch) {
        double peak = std::nan("");
        for (std::size_t i = start; i < std::min(start + stretch, values.size()); ++i)
            if (!std::isnan(values[i]) && (std::isnan(peak) || values[i] > peak)) peak = values[i];
        peaks.push_back(peak);
    }
    return peaks;
}

void drawChart(Canvas& canvas, const Rect& rect, std::span<const double> values,
               const std::vector<std::string>& axisLabels,
               const std::function<std::string(double)>& formatValue, Style style, const Glyphs& glyphs) {
    if (rect.height() < 2 || rect.width() < 4) return;
    const int rows = rect.height() - 1;
    // The scale is made from the values that fit, so the labels are measured from a first guess.
    const auto wholeRange = sparkRange(values);
    const std::string top0 = wholeRange ? formatValue(wholeRange->max) : "";
    const std::string bottom0 = wholeRange ? formatValue(wholeRange->min) : "";
    const int labelCells =
        std::min(std::max(text::textCells(top0), text::textCells(bottom0)) + 1, rect.width() / 2);
    const int columns = rect.width() - labelCells;
    const std::size_t visible = std::min(values.size(), static_cast<std::size_t>(columns));
    const std::size_t offset = values.size() - visible;
    const auto range = sparkRange(values.subspan(offset));
    if (range) {
        canvas.text(rect, rect.x0, rect.y0, formatValue(range->max), style);
        canvas.text(rect, rect.x0, rect.y0 + rows - 1, formatValue(range->min), style);
    }
    const int firstColumn = rect.x0 + labelCells + (columns - static_cast<int>(visible));
    for (std::size_t i = 0; i < visible; ++i) {
        const double v = values[offset + i];
        if (std::isnan(v) || !range) continue;
        const int x = firstColumn + static_cast<int>(i);
        // In eighths of a row; every known value shows at least its lowest eighth.
        int eighths = std::max(1, static_cast<int>(std::lround(position(v, *range) * rows * 8)));
        if (!glyphs.unicode) eighths = std::max(8, (eighths + 4) / 8 * 8);
        for (int row = 0; row < rows && eighths > 0; ++row, eighths -= 8) {
            const std::string_view glyph =
                glyphs.unicode ? kLowerBlocks[static_cast<std::size_t>(std::min(eighths, 8) - 1)] : "#";
            canvas.text(rect, x, rect.y0 + rows - 1 - row, glyph, style);
        }
    }
    // The time axis: each label under its column, kept apart from the one before it.
    const int axisY = rect.y0 + rows;
    int freeFrom = rect.x0 + labelCells;
    for (std::size_t i = 0; i < visible && offset + i < axisLabels.size(); ++i) {
        const std::string& label = axisLabels[offset + i];
        if (label.empty()) continue;
        const int x = firstColumn + static_cast<int>(i);
        const int cells = text::textCells(label);
        if (x < freeFrom || x + cells > rect.x1) continue;
        canvas.text(rect, x, axisY, label, style);
        freeFrom = x + cells + 1;
    }
}

}  // namespace quillmoor::platform::dash
