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

}  // namespace
}  // namespace quillmoor::platform::menu
