// Tests of sparklines and charts: scaling, gaps, the newest values kept, braille packing, ASCII.
#include "platform/dash/sparkline.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/text/display.hpp"

namespace quillmoor::platform::dash {
namespace {

const double kGap = std::nan("");

TEST(SparklineTest, BlocksScaleBetweenTheWindowsEnds) {
    struct Case {
        std::vector<double> values;
        int cells;
        bool unicode;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{0, 1, 2, 3, 4, 5, 6, 7}, 8, true, "▁▂▃▄▅▆▇█"},
        {{0, 1, 2, 3, 4, 5, 6, 7}, 8, false, "_.-~=+*#"},
        // Only the newest that fit are drawn, and scaled among themselves.
        {{100, 0, 7}, 2, true, "▁█"},
        // Fewer values than cells: right-aligned, the newest last.
        {{3, 9}, 4, true, "  ▁█"},
        // A gap in the samples is a blank.
        {{1, kGap, 5}, 3, true, "▁ █"},
        // Flat: zero at the bottom, anything else mid-way.
        {{0, 0, 0}, 3, true, "▁▁▁"},
        {{12, 12}, 2, true, "▅▅"},
        {{}, 3, true, "   "},
        {{1, 2}, 0, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const std::string out =
            sparkline(c.values, c.cells, SparkStyle::Blocks, c.unicode ? unicodeGlyphs() : asciiGlyphs());
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(text::textCells(out), c.cells);
    }
}

TEST(SparklineTest, BraillePacksTwoValuesInACellAndFallsBackToAsciiBlocks) {
    // Low then high in one cell: left column one dot (bottom), right column all four.
    const std::vector<double> values = {0, 9, 9, 0};
    const std::string braille = sparkline(values, 2, SparkStyle::Braille, unicodeGlyphs());
    EXPECT_EQ(braille, "\u28F8\u28C7");
    EXPECT_EQ(text::textCells(braille), 2);
    // An odd count keeps the newest in the right column of the last cell; the gap has no dots.
    EXPECT_EQ(sparkline(std::vector<double>{0, 0, 0}, 2, SparkStyle::Braille, unicodeGlyphs()),
              "\u2880\u28C0");
    EXPECT_EQ(sparkline(values, 4, SparkStyle::Braille, asciiGlyphs()), "_##_");
}

TEST(SparklineTest, RangeIgnoresGaps) {
    EXPECT_FALSE(sparkRange(std::vector<double>{}).has_value());
    EXPECT_FALSE(sparkRange(std::vector<double>{kGap, kGap}).has_value());
    const auto r = sparkRange(std::vector<double>{kGap, 4, -2, 9, kGap});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->min, -2);
    EXPECT_EQ(r->max, 9);
}

std::string number(double v) { return std::to_string(static_cast<int>(v)); }

TEST(SparklineTest, StretchesKeepTheirPeaks) {
    struct Case {
        std::vector<double> values;
        std::size_t columns;
        std::vector<double> expected;  // NaN: a stretch without a known value
    };
    const std::vector<Case> cases = {
        // A one-sample spike survives being squeezed with its quiet neighbours.
        {{1, 1, 9, 1, 1, 1, 2, 1}, 2, {9, 2}},
        // Stretches count from the oldest; the newest one may be short.
        {{1, 2, 3, 4, 5}, 2, {3, 5}},
        {{kGap, kGap, 4, kGap}, 2, {kGap, 4}},
        // Room enough: nothing is squeezed.
        {{5, 6}, 10, {5, 6}},
        {{}, 4, {}},
    };
    for (const auto& c : cases) {
        const auto got = stretchPeaks(c.values, stretchFor(c.values.size(), c.columns));
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (std::isnan(c.expected[i]))
                EXPECT_TRUE(std::isnan(got[i])) << i;
            else
                EXPECT_EQ(got[i], c.expected[i]) << i;
        }
    }
    EXPECT_EQ(stretchFor(720, 12), 60u);
    EXPECT_EQ(stretchFor(3, 0), 3u);  // no columns: everything in one
}

TEST(ChartTest, ScaleOnTheLeftColumnsRightAlignedAndTheTimeAxisBelow) {
    Canvas canvas(12, 4);
    const std::vector<double> values = {0, 12, 24};
    const std::vector<std::string> labels = {"", "ab", "10:01"};
    drawChart(canvas, canvas.bounds(), values, labels, number, Style{}, unicodeGlyphs());
    // Three rows of 24 eighths: 0 shows its lowest eighth, 12 a row and a half, 24 all three.
    EXPECT_EQ(canvas.line(0), "24         █");
    EXPECT_EQ(canvas.line(1), "          ▄█");
    EXPECT_EQ(canvas.line(2), "0        ▁██");
    EXPECT_EQ(canvas.line(3), "          ab");  // "10:01" would run off the right edge: left out
}

TEST(ChartTest, AsciiRoundsToWholeRowsAndLabelsDoNotOverlap) {
    Canvas canvas(14, 3);
    const std::vector<double> values = {1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9};
    std::vector<std::string> labels(values.size());
    labels[0] = "a1";
    labels[1] = "b2";  // would touch "a1": left out
    labels[4] = "c3";
    drawChart(canvas, canvas.bounds(), values, labels, number, Style{}, asciiGlyphs());
    EXPECT_EQ(canvas.line(0), "9       ######");
    EXPECT_EQ(canvas.line(1), "1 ############");
    EXPECT_EQ(canvas.line(2), "  a1  c3      ");
}

}  // namespace
}  // namespace quillmoor::platform::dash
