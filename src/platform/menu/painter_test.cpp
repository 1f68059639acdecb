// The painter's frames, byte for byte, on a fake clock and a recording output.
#include "platform/menu/painter.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quillmoor::platform::menu {
namespace {

using namespace std::chrono_literals;

struct PainterFixture : ::testing::Test {
    Painter::Time t0{};  // the clock starts at its epoch; only differences matter
    std::vector<std::string> writes;
    Painter painter{[this](std::string_view s) { writes.emplace_back(s); }, t0};

    // Submits `text` at `at` and services the frame at `frameAt`: the one write that frame made,
    // or how many it made when that is not one.
    std::string frame(const std::string& text, Painter::Time at, Painter::Time frameAt) {
        const std::size_t before = writes.size();
        painter.submit(text, at);
        painter.service(frameAt);
        if (writes.size() != before + 1) return std::to_string(writes.size() - before) + " writes";
        return writes.back();
    }
};

TEST_F(PainterFixture, FirstFrameWaitsForTheBoundaryAndIsOneWrite) {
    painter.submit("title\n\nlast", t0 + 1ms);
    ASSERT_TRUE(painter.due());
    EXPECT_EQ(*painter.due(), t0 + framePeriod);
    painter.service(t0 + framePeriod - 1ns);
    EXPECT_TRUE(writes.empty());
    painter.service(t0 + framePeriod);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], "title\r\n\r\nlast\x1b[0D");  // width 0 before any size report
    EXPECT_EQ(painter.paintedLines(), 3u);
    EXPECT_FALSE(painter.due());
}

TEST_F(PainterFixture, RepaintErasesThePreviousFrameWithTheWidth) {
    painter.setWidth(80);
    painter.submit("a\nb\nc", t0);
    painter.service(t0 + framePeriod);
    painter.submit("x\ny", t0 + framePeriod + 1ms);
    EXPECT_EQ(*painter.due(), t0 + 2 * framePeriod);
    painter.service(t0 + 2 * framePeriod);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], "a\r\nb\r\nc\x1b[80D");
    EXPECT_EQ(writes[1], "\x1b[2K\x1b[1A\x1b[2K\x1b[1A\x1b[80D\x1b[2Kx\r\ny\x1b[80D");

    painter.setWidth(7);
    painter.submit("single", t0 + 40ms);
    painter.service(t0 + 50ms);
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[2], "\x1b[2K\x1b[1A\x1b[7D\x1b[2Ksingle\x1b[7D");
    painter.submit("", t0 + 60ms);
    painter.service(t0 + 70ms);
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[3], "\x1b[7D\x1b[2K\x1b[7D");  // a one-line frame erases no line above it
}

TEST_F(PainterFixture, IdenticalTextCostsNoOutput) {
    painter.submit("same\ntext", t0);
    painter.service(t0 + framePeriod);
    painter.submit("same\ntext", t0 + 20ms);
    painter.service(t0 + 40ms);
    painter.submit("same\ntext", t0 + 50ms);
    painter.flush();
    EXPECT_EQ(writes.size(), 1u);
}

TEST_F(PainterFixture, OnlyTheNewestTextOfAPeriodIsPainted) {
    painter.submit("one", t0 + 1ms);
    painter.submit("two", t0 + 5ms);
    painter.submit("three", t0 + 16ms);
    EXPECT_EQ(*painter.due(), t0 + framePeriod);  // later texts do not push the frame back
    painter.service(t0 + 17ms);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], "three\x1b[0D");

    // Back to the last painted text within a period: nothing at all is written.
    painter.submit("four", t0 + 20ms);
    painter.submit("three", t0 + 21ms);
    painter.service(t0 + 2 * framePeriod);
    EXPECT_EQ(writes.size(), 1u);
}

TEST_F(PainterFixture, FramesFallOnPeriodBoundaries) {
    painter.submit("late", t0 + 100ms);  // 100 ms is inside the seventh period
    EXPECT_EQ(*painter.due(), t0 + 7 * framePeriod);
}

TEST_F(PainterFixture, FlushPaintsTheWaitingTextAtOnce) {
    painter.flush();
    EXPECT_TRUE(writes.empty());
    painter.submit("bye", t0 + 1ms);
    painter.flush();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], "bye\x1b[0D");
}

TEST_F(PainterFixture, ALineThatWrapsIsErasedAsTheRowsItFills) {
    painter.setWidth(10);
    // 13 cells wrap onto a second row; the colour sequence around 10 cells takes no room.
    painter.submit("0123456789abc\n\x1b[35m0123456789\x1b[0m", t0);
    painter.service(t0 + framePeriod);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(painter.paintedLines(), 3u);
    EXPECT_EQ(frame("x", t0 + 20ms, t0 + 2 * framePeriod),
              "\x1b[2K\x1b[1A\x1b[2K\x1b[1A\x1b[10D\x1b[2Kx\x1b[10D");
}

TEST_F(PainterFixture, AResizeThatRewrapsTheFrameErasesFromItsFirstRowToTheEnd) {
    painter.setSize(10, 24);
    painter.submit("0123456789\nabc", t0);
    painter.service(t0 + framePeriod);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(painter.paintedLines(), 2u);
    // At 5 columns the first line fills two rows: the old frame's first row is two rows up.
    painter.setSize(5, 24);
    EXPECT_EQ(frame("x", t0 + 20ms, t0 + 2 * framePeriod),
              "\x1b[2A\x1b[5D\x1b[2K\x1b"
              "7\x1b[1B\x1b[J\x1b"
              "8x\x1b[5D");
    // Wider again: a terminal that rewraps joins the rows, one that does not keeps them; the
    // erase reaches the first row for both.
    painter.submit("0123456789012", t0 + 40ms);
    painter.service(t0 + 3 * framePeriod);
    ASSERT_EQ(writes.size(), 3u);
    painter.setSize(20, 24);
    EXPECT_EQ(frame("y", t0 + 60ms, t0 + 4 * framePeriod),
              "\x1b[2A\x1b[20D\x1b[2K\x1b"
              "7\x1b[1B\x1b[J\x1b"
              "8y\x1b[20D");
}

TEST_F(PainterFixture, RowsAShorterScreenPushedAwayAreErasedWhenItGrowsAgain) {
    painter.setSize(80, 24);
    painter.submit("1\n2\n3\n4\n5\n6\n7\n8\n9\n10", t0);
    painter.service(t0 + framePeriod);
    ASSERT_EQ(writes.size(), 1u);
    // Five rows high, the screen has pushed the frame's first five rows into the scrollback;
    // the height alone does not rewrap anything, so the bytes are the usual ones.
    painter.setSize(80, 5);
    std::string usual;
    for (int i = 0; i < 9; ++i) usual += "\x1b[2K\x1b[1A";
    EXPECT_EQ(frame("a\nb\nc\nd\ne", t0 + 20ms, t0 + 2 * framePeriod),
              usual + "\x1b[80D\x1b[2Ka\r\nb\r\nc\r\nd\r\ne\x1b[80D");
    // Taller again, the terminal brings those five rows back above the frame, and whatever
    // else comes back with the 19 new rows is erased with them.
    painter.setSize(80, 24);
    EXPECT_EQ(frame("z", t0 + 40ms, t0 + 3 * framePeriod),
              "\x1b[23A\x1b[80D\x1b[2K\x1b"
              "7\x1b[1B\x1b[J\x1b"
              "8z\x1b[80D");
    // Nothing is left up there now: the next frame is erased row by row again.
    painter.setSize(80, 30);
    EXPECT_EQ(frame("w", t0 + 60ms, t0 + 4 * framePeriod), "\x1b[80D\x1b[2Kw\x1b[80D");
}

TEST(RowsAboveAfterResize, FollowsTheRewrappedLines) {
    struct Case {
        std::string text;
        int painted, width;
        std::size_t want;
    };
    const Case cases[] = {
        {"a\nb\nc", 80, 40, 2},                     // nothing wraps at either width
        {std::string(30, 'x') + "\nb", 40, 20, 2},  // the first line now fills two rows
        {"a\n" + std::string(50, 'x'), 40, 20, 3},  // the cursor's cell, 40 cells in, is 2 rows down
        {std::string(30, 'x') + "\nb", 20, 40, 1},  // the two rows join into one
        {"one", 80, 10, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rowsAboveAfterResize(c.text, c.painted, c.width), c.want)
            << ::testing::PrintToString(c.text) << " " << c.painted << "->" << c.width;
}

}  // namespace
}  // namespace quillmoor::platform::menu
