// Tests of the modal boxes: the frame over the screen, the y/n question and the text viewer.
#include "platform/dash/modal.hpp"

#include <gtest/gtest.h>

namespace quillmoor::platform::dash {
namespace {

using Lines = std::vector<std::string>;

// Draws modal boxes onto small in-memory canvases and compares whole rows of cells with rows put
// together from the expected geometry. The row helpers take the left blanks and the inner width as
// numbers, so each expectation spells out where the box must lie. In the scrolling test state
// passes between draws: one draw reports how many lines there are and how many fit, the scroll
// step limits its offset with those counts, and the next draw starts from that offset.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A row of `width` cells: `left` blanks, then `inner` between two frame characters, then blanks.
std::string framed(int width, int left, const std::string& edge, const std::string& inner, int innerWidth) {
    // The padding counts bytes, so `inner` must be ASCII to line up; text longer than `innerWidth`
    // gets no padding and makes the row too long.
    std::string out =
        repeat(" ", left) + edge + inner + repeat(" ", innerWidth - static_cast<int>(inner.size())) + edge;
    return out + repeat(" ", width - left - innerWidth - 2);
}

TEST(DrawModalTest, ClearsAndFramesACentredBox) {
    Canvas canvas(20, 6);
    canvas.fill(canvas.bounds(), Style{}, "x");
    // Centring gives a left edge of (20 - 10) / 2 = 5 and a top of (6 - 4) / 2 = 1. The frame
    // takes one cell on each side, so the inside runs from (6, 2) up to, but not including, (14,
    // 4).
    const Rect inside =
        drawModal(canvas, canvas.bounds(), 10, 4, "Q", asciiGlyphs(), Style{Colour::White, Colour::Blue});
    EXPECT_EQ(inside, (Rect{6, 2, 14, 4}));
    EXPECT_EQ(canvas.lines(), (Lines{
                                  repeat("x", 20),
                                  "xxxxx+Q-------+xxxxx",
                                  "xxxxx|        |xxxxx",
                                  "xxxxx|        |xxxxx",
                                  "xxxxx+--------+xxxxx",
                                  repeat("x", 20),
                              }));
    // Column 7 is inside the box and column 4 is the last one left of it, so the fill must stop at
    // the frame.
    EXPECT_EQ(canvas.at(7, 2).style.bg, Colour::Blue);
    EXPECT_EQ(canvas.at(4, 2).style.bg, Colour::Default);
    // Bigger than the screen: cut to it.
    Canvas small(6, 3);
    EXPECT_EQ(drawModal(small, small.bounds(), 50, 50, "", asciiGlyphs()), (Rect{1, 1, 5, 2}));
}

TEST(DrawQuestionTest, WrapsTheQuestionAndAsksForYOrN) {
    Canvas canvas(40, 8);
    // The question has 37 characters. With its leading blank it would fill all 38 inner cells, so
    // the break before "(alice)?" also shows that a cell is kept free on the right.
    drawQuestion(canvas, canvas.bounds(), "Cancel", "Cancel the query of pid 4242 (alice)?", asciiGlyphs());
    EXPECT_EQ(canvas.lines(), (Lines{
                                  repeat(" ", 40),
                                  "+Cancel" + repeat("-", 32) + "+",
                                  framed(40, 0, "|", " Cancel the query of pid 4242", 38),
                                  framed(40, 0, "|", " (alice)?", 38),
                                  framed(40, 0, "|", "", 38),
                                  framed(40, 0, "|", repeat(" ", 16) + "y / n", 38),
                                  "+" + repeat("-", 38) + "+",
                                  repeat(" ", 40),
                              }));

    Canvas wide(40, 7);
    // A short question shrinks the box: 10 characters and a blank on each side make 12 inner
    // cells, 14 with the frame, which leaves (40 - 14) / 2 = 13 blanks on either side.
    drawQuestion(wide, wide.bounds(), "Kill", "Terminate?", asciiGlyphs());
    EXPECT_EQ(wide.lines(), (Lines{
                                repeat(" ", 40),
                                repeat(" ", 13) + "+Kill--------+" + repeat(" ", 13),
                                framed(40, 13, "|", " Terminate?", 12),
                                framed(40, 13, "|", "", 12),
                                framed(40, 13, "|", "   y / n", 12),
                                repeat(" ", 13) + "+" + repeat("-", 12) + "+" + repeat(" ", 13),
                                repeat(" ", 40),
                            }));
}

TEST(DrawTextViewerTest, ShowsAPageAndScrollsWithMarkers) {
    std::string body;
    // The last line gets no newline, so the body is exactly nine lines with no empty tenth.
    for (int i = 1; i <= 9; ++i) body += "line " + std::to_string(i) + (i < 9 ? "\n" : "");
    Canvas canvas(30, 8);
    TextView view;
    TextShown shown = drawTextViewer(canvas, canvas.bounds(), "Help", body, view, asciiGlyphs());
    EXPECT_EQ(shown.lines, 9u);
    EXPECT_EQ(shown.visible, 4u);
    const std::string top = " +Help" + repeat("-", 22) + "+ ";
    const std::string bottom = " +" + repeat("-", 26) + "+ ";
    // A scroll marker takes the place of the right frame character, which is why that character is
    // a parameter.
    auto row = [](const std::string& inner, const std::string& right = "|") {
        return " |" + std::string(" ") + inner + repeat(" ", 25 - static_cast<int>(inner.size())) + right +
               " ";
    };
    EXPECT_EQ(canvas.lines(), (Lines{repeat(" ", 30), top, row("line 1"), row("line 2"), row("line 3"),
                                     row("line 4", "v"), bottom, repeat(" ", 30)}));

    // The offset stops where the last page is full: 9 lines less 4 visible is 5. The counts from
    // the first draw still hold because the body and the canvas size stay the same.
    view.scroll(100, shown.lines, shown.visible);
    EXPECT_EQ(view.top, 5u);
    Canvas scrolled(30, 8);
    drawTextViewer(scrolled, scrolled.bounds(), "Help", body, view, asciiGlyphs());
    EXPECT_EQ(scrolled.lines(), (Lines{repeat(" ", 30), top, row("line 6", "^"), row("line 7"), row("line 8"),
                                       row("line 9"), bottom, repeat(" ", 30)}));
    view.scroll(-2, shown.lines, shown.visible);
    EXPECT_EQ(view.top, 3u);
    view.scroll(-9, shown.lines, shown.visible);
    EXPECT_EQ(view.top, 0u);
}

TEST(DrawTextViewerTest, ALongQueryIsWrappedAndMadeSafe) {
    Canvas canvas(30, 8);
    TextView view;
    // The escape byte is written out as the four characters \x1b, so the wrapping has to measure
    // the replaced text: the third line takes 23 cells, not 20.
    const TextShown shown =
        drawTextViewer(canvas, canvas.bounds(), "Query",
                       "select * from pg_stat_activity where state <> 'idle' \x1b[2J", view, asciiGlyphs());
    EXPECT_EQ(shown.lines, 3u);
    EXPECT_EQ(canvas.line(2), framed(30, 1, "|", " select * from", 26));
    EXPECT_EQ(canvas.line(3), framed(30, 1, "|", " pg_stat_activity where", 26));
    EXPECT_EQ(canvas.line(4), framed(30, 1, "|", " state <> 'idle' \\x1b[2J", 26));
}

}  // namespace
}  // namespace quillmoor::platform::dash
