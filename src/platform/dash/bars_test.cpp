// Tests of bars, the gauge and the bar list.
#include "platform/dash/bars.hpp"

#include <gtest/gtest.h>

namespace quillmoor::platform::dash {
namespace {

using Lines = std::vector<std::string>;

// Checks the bar drawing by reading glyphs and styles back from small in-memory canvases. Tables
// of cases cover single bars, gauge readings and gauge widths, each run under a trace that names
// the failing case. The gauge tests share one builder, connections, so that style, percentage and
// layout are checked against the same thresholds. The list test draws the same items at different
// sizes and scales to show how the columns and the bars depend on them.
const Style green{Colour::Green};
const Style blue{Colour::Blue};
const Style yellow{Colour::Yellow};
const Style red{Colour::Red};

// The bar is 4 cells, or 32 eighths. 3 of 8 gives 12 eighths: one full block and a half block in
// Unicode, two whole cells in ASCII. 1 of 16 gives 2 eighths, which ASCII rounds down to nothing.
TEST(DrawBarTest, FillsInProportionWithPartialCellsOrWholeOnes) {
    const struct {
        const char* name;
        bool unicode;
        double scale;
        std::vector<BarSegment> segments;
        std::string line;
        int filled;
    } cases[] = {
        {"three eighths", true, 8, {{3, green}}, "█▌   ", 2},
        {"full", true, 8, {{8, green}}, "████ ", 4},
        {"over the scale is cut", true, 8, {{10, green}}, "████ ", 4},
        {"nothing", true, 8, {{0, green}}, "     ", 0},
        {"one eighth of a cell", true, 32, {{1, green}}, "▏    ", 1},
        {"no scale", true, 0, {{3, green}}, "     ", 0},
        {"stacked", true, 8, {{2, green}, {2, blue}}, "██   ", 2},
        {"ascii rounds half up", false, 8, {{3, green}}, "##   ", 2},
        {"ascii under half a cell", false, 16, {{1, green}}, "     ", 0},
        {"ascii stacked glyphs", false, 8, {{2, green, "#"}, {4, blue, "-"}}, "#--  ", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One cell more than the bar: nothing may be drawn past its end.
        Canvas canvas(5, 1);
        EXPECT_EQ(drawBar(canvas, 0, 0, 4, c.scale, c.segments, glyphsFor(c.unicode)), c.filled);
        EXPECT_EQ(canvas.line(0), c.line);
    }
}

TEST(DrawBarTest, EachCellTakesTheStyleOfTheSegmentItStartsIn) {
    Canvas canvas(8, 1);
    // Ends at 3 and 8 cells: the fourth cell starts in the second segment.
    drawBar(canvas, 0, 0, 8, 16, {{6, green}, {0, red}, {10, blue}}, unicodeGlyphs());
    for (int x = 0; x < 8; ++x) EXPECT_EQ(canvas.at(x, 0).style, x < 3 ? green : blue) << x;
}

Gauge connections(double used, double max) {
    Gauge g;
    g.label = "Conn";
    g.used = used;
    g.max = max;
    // The cast cuts off decimals, so 79.6 is written as "79/100".
    g.figures = std::to_string(static_cast<int>(used)) + "/" + std::to_string(static_cast<int>(max));
    g.style = green;
    // The higher threshold comes first on purpose of the check: a scan that simply kept the last
    // match would show yellow at 96%.
    g.thresholds = {{0.95, red}, {0.8, yellow}};
    return g;
}

// 29 of 100 times 100 comes out just under 29 in floating point, so this case fails without the
// epsilon in gaugePercent. A maximum of 0 must give "-" and the base style rather than a division
// by zero.
TEST(GaugeTest, StyleAndPercentFollowTheReading) {
    const struct {
        double used, max;
        Style style;
        std::string percent;
    } cases[] = {
        {0, 100, green, "0%"},     {79, 100, green, "79%"},
        {79.6, 100, green, "79%"},  // rounded down, so it never reads 80% in green
        {80, 100, yellow, "80%"},  {94.9, 100, yellow, "94%"},
        {95, 100, red, "95%"},     {150, 100, red, "150%"},
        {29, 100, green, "29%"},   {1, 3, green, "33%"},
        {5, 0, green, "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.used << "/" << c.max);
        const Gauge g = connections(c.used, c.max);
        EXPECT_EQ(gaugeStyle(g), c.style);
        EXPECT_EQ(gaugePercent(g), c.percent);
    }
}

// At 30 cells the bar has 12, and 87% of 96 eighths rounds to 84: ten full blocks and a half one,
// or eleven ASCII cells. At 16 the full tail would leave -2 cells, and the percentage alone leaves
// 5. At 10 the label goes too, which leaves 4.
TEST(GaugeTest, DrawsLabelBarFiguresAndPercentInTheWidthGiven) {
    const struct {
        bool unicode;
        int width;
        std::string line;
    } cases[] = {
        {false, 30, "Conn [###########.] 87/100 87%"},
        {true, 30, "Conn [██████████▌·] 87/100 87%"},
        {false, 16, "Conn [####.] 87%"},  // the figures go first
        {false, 10, "[####] 87%"},        // then the label
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        Canvas canvas(c.width, 2);
        // The gauge goes on the second row, so the blank first row shows that it keeps to its
        // rectangle.
        drawGauge(canvas, Rect{0, 1, c.width, 2}, connections(87, 100), glyphsFor(c.unicode));
        EXPECT_EQ(canvas.line(1), c.line);
        EXPECT_EQ(canvas.line(0), std::string(static_cast<std::size_t>(c.width), ' '));
    }
    Canvas canvas(30, 1);
    drawGauge(canvas, Rect{0, 0, 30, 1}, connections(96, 100), asciiGlyphs());
    EXPECT_EQ(canvas.line(0), "Conn [############] 96/100 96%");
    // Column 6 is the first bar cell, after "Conn [", and column 29 is the percent sign: both take
    // the threshold's style, while the label stays in the default.
    EXPECT_EQ(canvas.at(6, 0).style, red);
    EXPECT_EQ(canvas.at(29, 0).style, red);
    EXPECT_EQ(canvas.at(0, 0).style, Style{});
}

TEST(BarListTest, LabelsFiguresAndBarsOnOneScale) {
    const std::vector<BarItem> items = {
        {"alice", "12", {{8, green, "#"}, {4, blue, "-"}}},
        {"bob", "3", {{3, green}}},
        {"averyveryverylongname", "1", {{1, green}}},
        {"dave", "2", {{2, green}}},  // no row left for it
    };
    Canvas canvas(30, 3);
    // Labels are held to 30 / 3 = 10 cells and figures take 2, which leaves 30 - 10 - 2 - 2 = 16
    // for the bar. The largest total, alice's 12, fills it.
    EXPECT_EQ(drawBarList(canvas, Rect{0, 0, 30, 3}, items, unicodeGlyphs()), 3u);
    EXPECT_EQ(canvas.lines(), (Lines{
                                  "alice      12 ████████████████",
                                  "bob         3 ████            ",
                                  "averyvery…  1 █▍              ",
                              }));
    // The bar starts at column 14. Green ends at 8 / 12 * 128, rounded to 85 eighths, so the
    // eleventh cell, which starts at 80, is still green.
    for (int x = 14; x < 30; ++x) EXPECT_EQ(canvas.at(x, 0).style, x < 25 ? green : blue) << x;

    // The columns are as wide as the rows shown need: with one row, alice's label alone.
    Canvas ascii(30, 1);
    // The bar now has 30 - 5 - 2 - 2 = 21 cells, of which 8 / 12 makes 14.
    drawBarList(ascii, Rect{0, 0, 30, 1}, items, asciiGlyphs());
    EXPECT_EQ(ascii.line(0), "alice 12 ##############-------");

    // A scale of the caller's: bob's 3 of 24 is an eighth of the 21-cell bar.
    Canvas scaled(30, 2);
    drawBarList(scaled, Rect{0, 0, 30, 2}, items, unicodeGlyphs(), 24);
    // 3 / 24 * 168 is 21 eighths: two full blocks and one of five eighths.
    EXPECT_EQ(scaled.line(1), "bob    3 ██▋                  ");
}

}  // namespace
}  // namespace quillmoor::platform::dash
