// Tests of the table: fitting columns, the selection, scrolling and the cut-off markers.
#include "platform/dash/table.hpp"

#include <gtest/gtest.h>

#include <numeric>

namespace quillmoor::platform::dash {
namespace {

using Lines = std::vector<std::string>;
using text::Align;

// Checks column fitting, selection and scrolling on their own, then whole tables drawn on a small
// canvas. The first two tests run tables of cases through columnWidths and TableView. The
// DrawTableTest fixture supplies columns, rows, a canvas and a fresh view to each later test,
// which changes what it needs and compares the canvas lines, cell by cell where styles matter.
// Expected lines are full width, so trailing blanks count.
TEST(ColumnWidthsTest, FlexibleColumnTakesTheRestThenColumnsShrinkThenDrop) {
    const std::vector<Column> activity = {
        {"pid", 6, 3, Align::Right}, {"user", 8, 4}, {"query", 0, 10, Align::Left, true}};
    // At width 12 the fixed columns shrink to 3 and 4, but with the query at 10 and two blanks
    // that is still 19, so the query is dropped and 3 + 1 + 4 = 8 cells remain in use.
    const struct {
        const char* name;
        std::vector<Column> columns;
        int width;
        std::vector<int> widths;
    } cases[] = {
        {"room to spare", activity, 40, {6, 8, 24}},
        {"the flexible one at its minimum, the others shrunk", activity, 20, {4, 4, 10}},
        {"then dropped from the last", activity, 12, {3, 4, 0}},
        {"no flexible column", {{"a", 5, 2}, {"b", 5, 2}}, 20, {5, 5}},
        {"no flexible column, shrunk", {{"a", 5, 2}, {"b", 5, 2}}, 8, {5, 2}},
        {"a flexible column with no room left", {{"a", 5}, {"q", 0, 0, Align::Left, true}}, 6, {5, 0}},
        {"only a flexible column", {{"q", 0, 0, Align::Left, true}}, 10, {10}},
        {"no width at all", {{"a", 5, 2}, {"q", 0, 0, Align::Left, true}}, 0, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int> widths = columnWidths(c.columns, c.width);
        EXPECT_EQ(widths, c.widths);
        // Counts the columns kept, because a blank separates only those; a dropped column must not
        // add a gap to the total checked below.
        const int kept =
            static_cast<int>(std::count_if(widths.begin(), widths.end(), [](int w) { return w > 0; }));
        EXPECT_LE(std::accumulate(widths.begin(), widths.end(), 0) + std::max(0, kept - 1), c.width);
    }
}

// Covers relative moves past either end and jumps to both ends, then clamp() from positions that
// are valid, stale or out of range.
TEST(TableViewTest, MovesStopAtTheEndsAndTheTopFollowsTheSelection) {
    TableView view;
    view.move(1, 5);
    EXPECT_EQ(view.selected, 1u);
    view.move(-3, 5);
    EXPECT_EQ(view.selected, 0u);
    view.move(100, 5);
    EXPECT_EQ(view.selected, 4u);
    view.jump(false, 5);
    EXPECT_EQ(view.selected, 0u);
    view.jump(true, 5);
    EXPECT_EQ(view.selected, 4u);
    // With no rows the selection falls back to 0 from 4 instead of keeping an index that no longer
    // exists.
    view.move(1, 0);
    EXPECT_EQ(view.selected, 0u);

    // In the third case the selection goes from 12 to 9 first, and then the top becomes 9 - 3 + 1
    // = 7; the other order would scroll for a row that does not exist.
    const struct {
        std::size_t rows, visible, selected, top;
        std::size_t wantSelected, wantTop;
    } cases[] = {
        {10, 3, 5, 0, 5, 3},   // selection below: scroll down to it
        {10, 3, 1, 5, 1, 1},   // above: scroll up to it
        {10, 3, 12, 0, 9, 7},  // past the end: the last row
        {2, 3, 1, 1, 1, 0},    // everything fits
        {10, 3, 4, 9, 4, 4},   // top past the last full page
        {0, 3, 4, 2, 0, 0},    // no rows
        {10, 0, 4, 0, 4, 4},   // no room: the selection on top
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.rows << " rows, " << c.visible << " visible, " << c.selected << "@" << c.top);
        // Sets only the first two members, so showSelection keeps its default of true and the top
        // follows the selection.
        TableView v{c.selected, c.top};
        v.clamp(c.rows, c.visible);
        EXPECT_EQ(v.selected, c.wantSelected);
        EXPECT_EQ(v.top, c.wantTop);
    }
}

// The rows differ on purpose: one has a row style and a cell style, one has wide characters and
// the last lacks its query cell.
class DrawTableTest : public ::testing::Test {
protected:
    // The fixed columns and their gaps take 4 + 1 + 5 + 1 = 11 cells, so the query starts at cell
    // 11 and gets what is left.
    std::vector<Column> columns = {
        {"pid", 4, 3, Align::Right}, {"user", 5, 3}, {"query", 0, 5, Align::Left, true}};
    std::vector<Row> rows = {
        {{"101", "alice", "select 1"}},
        {{"102", "bob", "update t set x=1"},
         Style{Colour::Yellow},
         {std::nullopt, std::nullopt, Style{Colour::Red}}},
        {{"3", "carol", "vacuum"}},
        {{"4", "日本語", "x"}},
        {{"5", "eve"}},
    };
    Canvas canvas{20, 5};
    TableView view;
};

// The rectangle starts one line down, so the canvas's first line must stay blank. Its four lines
// hold the header and three of five rows; the marker column leaves 19 cells, and the query gets 8:
// "select 1" just fits and "update t set x=1" is cut.
TEST_F(DrawTableTest, HeaderRowsSelectionAndTheMarkerBelow) {
    const TableShown shown = drawTable(canvas, Rect{0, 1, 20, 5}, columns, rows, view, asciiGlyphs());
    EXPECT_EQ(canvas.lines(), (Lines{
                                  "                    ",
                                  " pid user  query    ",
                                  " 101 alice select 1 ",
                                  " 102 bob   update ~ ",
                                  "   3 carol vacuum  v",
                              }));
    EXPECT_EQ(shown.first, 0u);
    EXPECT_EQ(shown.count, 3u);
    EXPECT_EQ(shown.total, 5u);
    EXPECT_EQ(shown.visible, 3u);
    for (int x = 0; x < 20; ++x) {
        EXPECT_TRUE(canvas.at(x, 1).style.bold) << x;
        EXPECT_TRUE(canvas.at(x, 2).style.reverse) << x;  // the selection, across the whole width
        EXPECT_FALSE(canvas.at(x, 3).style.reverse) << x;
    }
    // Cell 0 lies in the pid column, which has no style of its own, while cell 12 lies in the
    // query column.
    EXPECT_EQ(canvas.at(0, 3).style.fg, Colour::Yellow);  // the row's style
    EXPECT_EQ(canvas.at(12, 3).style.fg, Colour::Red);    // a cell's style over it
}

TEST_F(DrawTableTest, TheSelectionStaysVisibleAndWideTextKeepsTheColumns) {
    // Selecting row 4 with three visible moves the top to 4 - 3 + 1 = 2, which leaves rows hidden
    // above but none below.
    view.jump(true, rows.size());
    drawTable(canvas, Rect{0, 1, 20, 5}, columns, rows, view, unicodeGlyphs());
    EXPECT_EQ(view.top, 2u);
    EXPECT_EQ(canvas.lines(), (Lines{
                                  "                    ",
                                  " pid user  query    ",
                                  "   3 carol vacuum  ▲",
                                  "   4 日本… x        ",
                                  "   5 eve            ",
                              }));
    // Cell 5 is the start of the user column; only the last line shown holds the selected row.
    EXPECT_TRUE(canvas.at(5, 4).style.reverse);
    EXPECT_FALSE(canvas.at(5, 3).style.reverse);
    // The query column starts in the same cell on every row.
    EXPECT_EQ(canvas.at(11, 3).glyph, "x");
    // The name above is cut to two double-width characters and an ellipsis, 5 cells in all, so the
    // query does not shift.
    EXPECT_EQ(canvas.at(11, 2).glyph, "v");
}

// Two rows fit in the four lines under the header, so no marker column is reserved and the query
// gets 9 cells, one more than when rows are cut.
TEST_F(DrawTableTest, AllRowsFitNoMarkerAndNoSelectionWhenOff) {
    view.showSelection = false;
    rows.resize(2);
    drawTable(canvas, Rect{0, 0, 20, 5}, columns, rows, view, asciiGlyphs());
    EXPECT_EQ(canvas.lines(), (Lines{
                                  " pid user  query    ",
                                  " 101 alice select 1 ",
                                  " 102 bob   update t~",
                                  "                    ",
                                  "                    ",
                              }));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 20; ++x) EXPECT_FALSE(canvas.at(x, y).style.reverse) << x << "," << y;

    // An empty table still draws its header, and the line below stays blank.
    Canvas empty(20, 2);
    TableView none;
    const TableShown shown = drawTable(empty, Rect{0, 0, 20, 2}, columns, {}, none, asciiGlyphs());
    EXPECT_EQ(empty.lines(), (Lines{" pid user  query    ", "                    "}));
    EXPECT_EQ(shown.count, 0u);
}

// The escape byte becomes visible text before the cell is cut, so the escaped form counts towards
// the width: the user cell needs 6 cells, has 5, and ends in the ellipsis.
TEST_F(DrawTableTest, CellTextIsMadeSafe) {
    rows = {{{"7",
              "x\x1b"
              "y",
              "select '\x1b]0;title\x07'"}}};
    drawTable(canvas, Rect{0, 0, 20, 2}, columns, rows, view, asciiGlyphs());
    EXPECT_EQ(canvas.line(1), "   7 x\\x1~ select '~");
}

}  // namespace
}  // namespace quillmoor::platform::dash
