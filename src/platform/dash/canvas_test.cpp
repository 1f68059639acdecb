// Tests of the cell canvas: writing clipped text, wide characters, filling and restyling.
#include "platform/dash/canvas.hpp"

#include <gtest/gtest.h>

#include "platform/text/display.hpp"

namespace quillmoor::platform::dash {
namespace {

using Lines = std::vector<std::string>;

// Checks the canvas through its public calls, comparing rows as strings and single cells for their
// styles. The cases centre on edges: sizes of zero or less, text that starts or ends outside, wide
// characters cut by a border or by later text, and rectangles larger than the grid. Expected rows
// hold a wide character once although it covers two cells, so they can look shorter than the
// canvas is wide.
TEST(CanvasTest, StartsBlankAndResizesBlank) {
    Canvas canvas(3, 2);
    EXPECT_EQ(canvas.lines(), (Lines{"   ", "   "}));
    EXPECT_EQ(canvas.bounds(), (Rect{0, 0, 3, 2}));
    canvas.text(0, 0, "abc", Style{Colour::Red});
    canvas.resize(2, 1);
    EXPECT_EQ(canvas.lines(), (Lines{"  "}));
    EXPECT_EQ(canvas.at(0, 0).style, Style{});
    // A negative width counts as 0 while the height stays, which gives four empty rows.
    canvas.resize(-1, 4);
    EXPECT_EQ(canvas.width(), 0);
    EXPECT_EQ(canvas.lines(), (Lines{"", "", "", ""}));
}

// Each case writes on a fresh canvas of two rows, so "other row" returns 3 although row 0 stays
// blank, while row 5 does not exist and returns 0. The escape byte becomes the four characters
// \x1b, so of the seven cells of that text only six fit and the J is lost.
TEST(CanvasTest, TextIsClippedToTheCanvasTheLimitAndTheRectangle) {
    const struct {
        const char* name;
        int x, y;
        std::string text;
        int maxCells;
        std::string line;  // row 0 afterwards, canvas 6 wide
        int written;
    } cases[] = {
        {"fits", 1, 0, "abc", 99, " abc  ", 3},
        {"cut by the edge", 4, 0, "abcdef", 99, "    ab", 2},
        {"cut by the limit", 0, 0, "abcdef", 3, "abc   ", 3},
        {"left of the canvas", -2, 0, "abcdef", 99, "cdef  ", 4},
        {"other row", 0, 1, "abc", 99, "      ", 3},
        {"below", 0, 5, "abc", 99, "      ", 0},
        {"wide fits", 0, 0, "日本語", 99, "日本語", 6},
        {"wide does not straddle the edge", 1, 0, "日本語", 99, " 日本 ", 4},
        {"wide does not straddle the limit", 0, 0, "日本", 3, "日    ", 2},
        {"combining marks join", 0, 0, "e\u0301x", 99, "e\u0301x    ", 2},
        {"a leading mark is dropped", 0, 0, "\u0301x", 99, "x     ", 1},
        {"controls show as text", 0, 0, "\x1b[2J", 99, "\\x1b[2", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(6, 2);
        EXPECT_EQ(canvas.text(c.x, c.y, c.text, Style{}, c.maxCells), c.written);
        EXPECT_EQ(canvas.line(0), c.line);
    }
}

TEST(CanvasTest, TextInARectangleStaysInsideIt) {
    Canvas canvas(8, 3);
    // Column 0 is outside the clip, but the text still counts from there: a and b fall away and c
    // lands in column 2, rather than a being moved to the clip's edge.
    canvas.text(Rect{2, 1, 5, 2}, 0, 1, "abcdefgh", Style{});
    canvas.text(Rect{2, 1, 5, 2}, 0, 0, "abcdefgh", Style{});  // row outside the rectangle
    // The first character covers columns 0 and 1 and only its right half is inside, so column 1 is
    // blanked. The second fits in columns 2 and 3, and the third would start at the excluded
    // column 4.
    canvas.text(Rect{1, 2, 4, 3}, 0, 2, "日本語", Style{});    // a wide character cut by the left side
    EXPECT_EQ(canvas.lines(), (Lines{"        ", "  cde   ", "  本    "}));
}

TEST(CanvasTest, OverwritingHalfAWideCharacterBlanksTheOtherHalf) {
    const struct {
        int x;
        std::string line;
    } cases[] = {
        {0, "x 本 "},  // over the left half: the right half goes
        {1, " x本 "},  // over the right half: the left half goes
        {2, "日x  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        Canvas canvas(5, 1);
        canvas.text(0, 0, "日本", Style{});
        // The two wide characters cover columns 0 to 3, so x = 0 and x = 1 hit the two halves of
        // the first, and x = 2 the left half of the second.
        canvas.text(c.x, 0, "x", Style{});
        EXPECT_EQ(canvas.line(0), c.line);
        // No cell is left as the right half of a character that is not there.
        for (int x = 0; x < canvas.width(); ++x) {
            // Reads the cells themselves, because line() prints nothing for an empty glyph and so
            // cannot point to a stray half.
            if (!canvas.at(x, 0).glyph.empty()) continue;
            // Has to stop the test here, as the next check reads the cell to the left and column 0
            // has none.
            ASSERT_GT(x, 0);
            EXPECT_EQ(text::textCells(canvas.at(x - 1, 0).glyph), 2) << x;
        }
    }
}

TEST(CanvasTest, FillRestyleAndReverseKeepToTheRectangle) {
    Canvas canvas(4, 3);
    const Style red{Colour::Red};
    canvas.text(0, 1, "abcd", Style{});
    // The right and bottom edges are excluded, so this covers columns 1 and 2 of rows 0 and 1.
    canvas.fill(Rect{1, 0, 3, 2}, red, "#");
    EXPECT_EQ(canvas.lines(), (Lines{" ## ", "a##d", "    "}));
    EXPECT_EQ(canvas.at(1, 1).style, red);
    EXPECT_EQ(canvas.at(0, 1).style, Style{});

    // Reaches down to row 9 on a canvas of three rows. Clipping leaves rows 1 and 2, and the
    // glyphs must stay as they were.
    canvas.setStyle(Rect{0, 1, 2, 9}, Style{Colour::Blue});
    EXPECT_EQ(canvas.line(1), "a##d");
    EXPECT_EQ(canvas.at(0, 1).style.fg, Colour::Blue);
    EXPECT_EQ(canvas.at(1, 2).style.fg, Colour::Blue);
    EXPECT_EQ(canvas.at(2, 1).style, red);

    // Only the reverse flag may change: column 2 keeps its red, and column 1, just outside, stays
    // unreversed.
    canvas.reverse(Rect{2, 1, 10, 2});
    EXPECT_TRUE(canvas.at(2, 1).style.reverse);
    EXPECT_EQ(canvas.at(2, 1).style.fg, Colour::Red);
    EXPECT_TRUE(canvas.at(3, 1).style.reverse);
    EXPECT_FALSE(canvas.at(1, 1).style.reverse);

    // A glyph that is not one single-cell character fills with blanks instead.
    canvas.fill(Rect{0, 2, 2, 3}, Style{}, "日");
    // An escape byte must not end up in a cell as it is.
    canvas.fill(Rect{2, 2, 4, 3}, Style{}, "\x1b");
    EXPECT_EQ(canvas.line(2), "    ");
    // Clearing resets the glyphs and gives even the cells never drawn on the new style.
    canvas.clear(red);
    EXPECT_EQ(canvas.line(1), "    ");
    EXPECT_EQ(canvas.at(3, 2).style, red);
}

TEST(RectTest, IntersectionIsWhatBothCover) {
    EXPECT_EQ(intersect(Rect{0, 0, 5, 5}, Rect{3, 2, 9, 9}), (Rect{3, 2, 5, 5}));
    EXPECT_EQ(intersect(Rect{0, 0, 2, 2}, Rect{3, 3, 4, 4}), Rect{});
    // These two share the edge at column 2 but no cell, since x1 is excluded, and the result is
    // the plain empty rectangle rather than one of zero width at column 2.
    EXPECT_EQ(intersect(Rect{0, 0, 2, 2}, Rect{2, 0, 4, 2}), Rect{});
}

}  // namespace
}  // namespace quillmoor::platform::dash
