// Tests of drawing frames, blocks, the tab bar and the status line.
#include "platform/dash/frame.hpp"

#include <gtest/gtest.h>

namespace quillmoor::platform::dash {
namespace {

using Lines = std::vector<std::string>;

// Each case draws on a fresh canvas and compares both the whole picture and the returned inside.
// Rect compares corner by corner, so the {} cases expect all four corners to be zero when the
// frame leaves no cell free, not just some empty rectangle.
TEST(DrawBoxTest, FramesTheRectangleWithItsTitleAndReturnsTheInside) {
    const struct {
        // Goes to SCOPED_TRACE, so a failure in the shared loop says which case it came from.
        const char* name;
        bool unicode;
        Rect rect;
        // The title with an escape byte is written as two literals because a hex escape takes in
        // every hex digit after it, and the following b is one. Shown as \x1b, the byte takes four
        // cells, so the title fills the six cells between the corners exactly.
        std::string title;
        Lines lines;
        Rect inside;
    } cases[] = {
        {"unicode", true, {0, 0, 8, 3}, "Limit", {"┌Limit─┐", "│      │", "└──────┘"}, {1, 1, 7, 2}},
        {"ascii", false, {0, 0, 8, 3}, "Limit", {"+Limit-+", "|      |", "+------+"}, {1, 1, 7, 2}},
        {"long title cut", true, {0, 0, 6, 2}, "Sessions", {"┌Ses…┐", "└────┘"}, {}},
        {"inner rectangle", false, {1, 1, 4, 3}, "", {"      ", " +-+  ", " +-+  "}, {}},
        {"title made safe",
         false,
         {0, 0, 8, 2},
         "a\x1b"
         "b",
         {"+a\\x1bb+", "+------+"},
         {}},
        {"too small for a frame", true, {0, 0, 1, 2}, "x", {"      ", "      "}, {0, 0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // At least 6 by 2, so that the 1 by 2 rectangle has blank cells beside it where a stray
        // frame or title would show up.
        Canvas canvas(std::max(6, c.rect.x1), std::max(2, c.rect.y1));
        const Rect inside = drawBox(canvas, c.rect, glyphsFor(c.unicode), c.title, Style{Colour::Cyan},
                                    Style{Colour::Yellow, Colour::Default, true});
        Lines got = canvas.lines();
        // In the cases above the canvas has as many rows as the case lists, so this drops nothing.
        got.resize(c.lines.size());
        EXPECT_EQ(got, c.lines);
        EXPECT_EQ(inside, c.inside);
    }
    // Styles are checked cell by cell on a two-cell title: column 0 is the corner, columns 1 and 2
    // hold the title, column 3 is the frame line going on after it, and (7, 2) is the opposite
    // corner.
    Canvas canvas(8, 3);
    drawBox(canvas, Rect{0, 0, 8, 3}, asciiGlyphs(), "Ab", Style{Colour::Cyan}, Style{Colour::Yellow});
    EXPECT_EQ(canvas.at(0, 0).style.fg, Colour::Cyan);
    EXPECT_EQ(canvas.at(1, 0).style.fg, Colour::Yellow);
    EXPECT_EQ(canvas.at(3, 0).style.fg, Colour::Cyan);
    EXPECT_EQ(canvas.at(7, 2).style.fg, Colour::Cyan);
}

// Without a border the title costs one row and no columns, so the inside starts at row 1 and keeps
// the full width. "Current" needs seven cells and has six, which leaves five letters and the
// ellipsis.
TEST(DrawBlockTest, ABlockWithoutBorderShowsOnlyItsTitle) {
    Block block = makeBlock(defaultTheme(), false);
    block.rect = Rect{0, 0, 6, 3};
    block.title = "Current";
    Canvas canvas(6, 3);
    EXPECT_EQ(drawBlock(canvas, block, unicodeGlyphs()), (Rect{0, 1, 6, 3}));
    EXPECT_EQ(canvas.lines(), (Lines{"Curre…", "      ", "      "}));
    EXPECT_EQ(canvas.at(0, 0).style, defaultTheme().blockTitle);

    // The same block with a border loses one cell on every side, and its title moves into the top
    // line, where four cells lie between the corners: three letters and the ellipsis.
    block.border = true;
    Canvas framed(6, 3);
    EXPECT_EQ(drawBlock(framed, block, asciiGlyphs()), (Rect{1, 1, 5, 2}));
    EXPECT_EQ(framed.lines(), (Lines{"+Cur~+", "|    |", "+----+"}));
}

// A name takes its own cells and two blanks, so "sessions" needs 10 and "disk" 6, with 1 for the
// separator between them: 17 in all. That fits in 24 columns but not in 14, where the second tab
// is left out together with its separator.
TEST(DrawTabBarTest, NamesInOrderActiveHighlightedEmptyNamesLeftOut) {
    const Theme theme = defaultTheme();
    const struct {
        const char* name;
        std::vector<std::string> tabs;
        std::size_t active;
        int width;
        std::string line;
        // Indices into the bar, not positions in the returned list: with the unnamed tab in the
        // middle, two places come back and they carry 0 and 2.
        std::vector<std::size_t> drawn;
    } cases[] = {
        {"three tabs, the third unnamed",
         {"sessions", "disk", ""},
         0,
         24,
         " sessions | disk        ",
         {0, 1}},
        {"second active", {"sessions", "disk", ""}, 1, 24, " sessions | disk        ", {0, 1}},
        {"empty name in the middle", {"a", "", "b"}, 0, 10, " a | b    ", {0, 2}},
        {"a tab that does not fit is left out", {"sessions", "disk"}, 0, 14, " sessions     ", {0}},
        {"no tabs", {}, 0, 5, "     ", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TabBar bar(c.tabs, theme);
        // The bar gets a single row, so the border has to be off for the tabs to land on row 0.
        bar.block.border = false;
        bar.block.rect = Rect{0, 0, c.width, 1};
        bar.setActive(c.active);
        Canvas canvas(c.width, 1);
        const std::vector<TabPlace> places = drawTabBar(canvas, bar, asciiGlyphs());
        EXPECT_EQ(canvas.line(0), c.line);
        std::vector<std::size_t> drawn;
        for (const TabPlace& p : places) {
            drawn.push_back(p.index);
            // Each tab in its own style, the active one bold as well.
            Style want = bar.styleOf(p.index);
            want.bold = p.index == bar.active();
            // The range takes in the blanks around the name too, since they belong to the tab's
            // rectangle and carry its style.
            for (int x = p.rect.x0; x < p.rect.x1; ++x) EXPECT_EQ(canvas.at(x, 0).style, want) << x;
        }
        EXPECT_EQ(drawn, c.drawn);
    }
}

// The frame takes column 0, so "sessions" with its blanks covers columns 1 to 10, the separator
// sits in column 11 and "disk" covers 12 to 17, which gives the exclusive right edge of 18.
TEST(DrawTabBarTest, ABorderedBarDrawsInsideItsFrame) {
    TabBar bar({"sessions", "disk", ""}, defaultTheme());
    bar.block.rect = Rect{0, 0, 20, 3};
    Canvas canvas(20, 3);
    const std::vector<TabPlace> places = drawTabBar(canvas, bar, unicodeGlyphs());
    EXPECT_EQ(canvas.lines(),
              (Lines{"┌──────────────────┐", "│ sessions │ disk  │", "└──────────────────┘"}));
    // ASSERT stops the test here when the count is wrong, because the next line indexes the second
    // place.
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[1].rect, (Rect{12, 1, 18, 2}));
    // Columns 2 and 13 are the first letters of the two names, one past each tab's leading blank.
    EXPECT_EQ(canvas.at(2, 1).style.fg, Colour::Red);
    EXPECT_EQ(canvas.at(13, 1).style.fg, Colour::White);
}

// The return value tells whether the active tab changed. An index past the end, like 3 here, is
// simply not selectable.
TEST(TabBarTest, StepSkipsEmptyNamedTabsAndGoesRound) {
    TabBar bar({"sessions", "disk", ""}, defaultTheme());
    EXPECT_TRUE(bar.selectable(0));
    EXPECT_FALSE(bar.selectable(2));
    EXPECT_FALSE(bar.selectable(3));
    EXPECT_TRUE(bar.step(1));
    EXPECT_EQ(bar.active(), 1u);
    EXPECT_TRUE(bar.step(1));  // past the unnamed one, round to the first
    EXPECT_EQ(bar.active(), 0u);
    // Going back from the first tab wraps to the end, passes over the unnamed tab 2 and stops at
    // 1.
    EXPECT_TRUE(bar.step(-1));
    EXPECT_EQ(bar.active(), 1u);
    EXPECT_FALSE(bar.step(0));

    // With one selectable tab, going round ends where it began, which counts as no move.
    TabBar single({"only", ""}, defaultTheme());
    EXPECT_FALSE(single.step(1));
    EXPECT_EQ(single.active(), 0u);
    TabBar none({}, defaultTheme());
    EXPECT_FALSE(none.step(1));
}

// In the cut case the right text takes 11 of 24 cells and one blank goes before it, so 12 are left
// for the left text: 11 letters and the ellipsis. Control bytes are written out as escapes, so
// "bad" and its sequence take 10 cells.
TEST(DrawStatusLineTest, RightTextKeptLeftTextCut) {
    const struct {
        std::string left, right;
        int width;
        std::string line;
    } cases[] = {
        {"connected", "12:00:01", 20, "connected   12:00:01"},
        {"server closed the connection", "retry in 5s", 24, "server clos~ retry in 5s"},
        {"abc", "", 6, "abc   "},
        {"abc", "far too long", 6, "abc   "},  // a right text that cannot fit is left out
        {"bad\x1b[2J", "", 12, "bad\\x1b[2J  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        Canvas canvas(c.width, 2);
        // The rectangle is the second row only, so that the check of row 0 catches anything
        // written outside it.
        drawStatusLine(canvas, Rect{0, 1, c.width, 2}, c.left, c.right, Style{Colour::Black, Colour::White},
                       asciiGlyphs());
        EXPECT_EQ(canvas.line(0), std::string(static_cast<std::size_t>(c.width), ' '));
        EXPECT_EQ(canvas.line(1), c.line);
        // Blank cells must carry the background as well, which holds only if the row is filled and
        // not just written on.
        for (int x = 0; x < c.width; ++x) EXPECT_EQ(canvas.at(x, 1).style.bg, Colour::White);
    }
}

}  // namespace
}  // namespace quillmoor::platform::dash
