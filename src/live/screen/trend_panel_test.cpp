// Tests of the trends in the live view: the header's sparkline at 80x24 and 40x12, in Unicode
// and ASCII, the range, the chart in place of the tab, and the keys that change them.
#include "live/screen/trend_panel.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include "live/screen/panels.hpp"
#include "platform/text/display.hpp"

namespace quillmoor::live::screen {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace dash = platform::dash;
using namespace std::chrono_literals;

const auto kNow = std::chrono::system_clock::from_time_t(1'800'000'000);

monitor::Snapshot sample(std::chrono::system_clock::time_point at, std::int64_t used) {
    monitor::Snapshot s;
    s.takenAt = at;
    s.tookFor = 3ms;
    s.server = {"15.10", 3600, false, 8192, true, "shop", "watcher"};
    s.connectionsUsed = used;
    s.maxConnections = 100;
    s.users = {{"app", used / 2, used - used / 2, 0, 0, 0}};
    return s;
}

// Ten minutes of samples every 2 s climbing from 10 to 40 connections, the last one now.
record::Trends climbing() {
    record::Trends t;
    for (int i = 0; i <= 300; ++i) t.add(sample(kNow - std::chrono::seconds(600 - 2 * i), 10 + i / 10));
    return t;
}

std::string screen(const dash::Canvas& c) {
    std::string out;
    for (const auto& line : c.lines()) out += line + "\n";
    return out;
}

struct Drawn {
    dash::Canvas canvas;
    std::string all;
};

Drawn draw(const record::Trends& trends, TrendView view, int width, int height, const dash::Glyphs& glyphs,
           std::chrono::seconds age = 1s) {
    const auto current = sample(kNow - age, 40);
    LiveInputs in;
    in.host = "/run/pg";
    in.database = "shop";
    in.user = "watcher";
    in.current = &current;
    in.now = kNow;
    in.trends = &trends;
    in.trendView = view;
    auto canvas = drawLive(in, ViewState{}, width, height, glyphs);
    const std::string all = screen(canvas);
    return {std::move(canvas), all};
}

TEST(TrendPanel, TheHeaderShowsTheSparklineBesideItsFigures) {
    const auto trends = climbing();
    const auto unicode = draw(trends, TrendView{}, 80, 24, dash::unicodeGlyphs());
    const std::string row = unicode.canvas.line(3);
    EXPECT_THAT(row, HasSubstr("took 3 ms"));
    EXPECT_THAT(row, HasSubstr("conns ▁"));
    EXPECT_THAT(row, HasSubstr("█ 40"));
    EXPECT_THAT(unicode.all, HasSubstr("40/100"));  // the panels below are still there
    EXPECT_EQ(unicode.canvas.width(), 80);

    const auto ascii = draw(trends, TrendView{}, 80, 24, dash::asciiGlyphs());
    EXPECT_THAT(ascii.canvas.line(3), HasSubstr("conns _"));
    EXPECT_THAT(ascii.canvas.line(3), HasSubstr("# 40"));
    for (unsigned char ch : ascii.all) EXPECT_LT(ch, 0x80) << ascii.all;
}

TEST(TrendPanel, SmallScreensRangeAndStaleFiguresChangeWhatTheHeaderShows) {
    const auto trends = climbing();
    // 40x12 has no frames: the sparkline goes beside the names on the header's first row.
    const auto small = draw(trends, TrendView{}, 40, 12, dash::unicodeGlyphs());
    EXPECT_THAT(small.canvas.line(1), HasSubstr("/run/pg shop watcher"));
    EXPECT_THAT(small.canvas.line(1), HasSubstr("conns "));
    EXPECT_THAT(small.canvas.line(1), HasSubstr(" 40"));

    TrendView range;
    range.range = true;
    EXPECT_THAT(draw(trends, range, 80, 24, dash::unicodeGlyphs()).canvas.line(3), HasSubstr("conns 10-40 "));

    // Stale figures say how old they are rather than show a trend.
    const auto stale = draw(trends, TrendView{}, 80, 24, dash::unicodeGlyphs(), 30s);
    EXPECT_THAT(stale.canvas.line(3), HasSubstr("data 30s old"));
    EXPECT_THAT(stale.canvas.line(3), Not(HasSubstr("conns")));
}

TEST(TrendPanel, TextFitsItsRoomOrIsLeftOut) {
    const auto trends = climbing();
    TrendView braille;
    braille.style = dash::SparkStyle::Braille;
    for (int cells : {17, 24, 60}) {
        const std::string text = trendText(trends, braille, cells, dash::unicodeGlyphs());
        EXPECT_LE(platform::text::textCells(text), cells) << text;
        EXPECT_THAT(text, HasSubstr("conns "));
    }
    EXPECT_EQ(trendText(trends, TrendView{}, 12, dash::unicodeGlyphs()), "");  // no room for 8 cells
    EXPECT_EQ(trendText(record::Trends{}, TrendView{}, 40, dash::unicodeGlyphs()), "");
    // A young history is drawn as long as it is, not padded out with blanks.
    record::Trends young;
    for (int i = 0; i < 10; ++i) young.add(sample(kNow + std::chrono::seconds(i), i));
    EXPECT_EQ(trendText(young, TrendView{}, 60, dash::unicodeGlyphs()), "conns ▁▂▃▃▄▅▆▆▇█ 9");
}

TEST(TrendPanel, TheChartTakesTheTabsPlaceWithATimeAxis) {
    const auto trends = climbing();
    TrendView chart;
    chart.chart = true;
    const auto drawn = draw(trends, chart, 80, 24, dash::unicodeGlyphs());
    if (std::getenv("QM_SHOW_SCREENS")) std::cout << drawn.all;
    EXPECT_THAT(drawn.all, HasSubstr("conns over the last hour"));
    EXPECT_THAT(drawn.all, Not(HasSubstr("40/100")));  // the sessions tab is not drawn under it
    EXPECT_THAT(drawn.all, HasSubstr("40"));
    EXPECT_THAT(drawn.all, HasSubstr("10"));
    // Minute labels along the bottom row of the box (row 21, above its frame and the status).
    EXPECT_THAT(drawn.canvas.line(21), testing::ContainsRegex("[0-9][0-9]:[0-9][0-9]"));
    EXPECT_THAT(drawn.canvas.line(23), HasSubstr("q quit"));
}

TEST(TrendPanel, KeysChangeTheViewOnlyWhenNoBoxIsOpen) {
    struct Case {
        int code;
        TrendView expected;
    };
    TrendView next, braille, range, chart;
    next.figure = record::Figure::Active;
    braille.style = dash::SparkStyle::Braille;
    range.range = true;
    chart.chart = true;
    for (const Case& c : std::vector<Case>{{'t', next}, {'b', braille}, {'x', range}, {'w', chart}}) {
        TrendView v;
        EXPECT_TRUE(applyTrendKey(v, platform::term::KeyEvent::character(static_cast<char32_t>(c.code)),
                                  ModalKind::None))
            << char(c.code);
        EXPECT_EQ(v.figure, c.expected.figure);
        EXPECT_EQ(v.style, c.expected.style);
        EXPECT_EQ(v.range, c.expected.range);
        EXPECT_EQ(v.chart, c.expected.chart);
        TrendView untouched;
        EXPECT_FALSE(applyTrendKey(
            untouched, platform::term::KeyEvent::character(static_cast<char32_t>(c.code)), ModalKind::Help));
        EXPECT_FALSE(untouched.chart || untouched.range);
    }
    TrendView v;
    EXPECT_FALSE(
        applyTrendKey(v, platform::term::KeyEvent::character(static_cast<char32_t>('q')), ModalKind::None));
    for (std::size_t i = 0; i < record::kFigureCount; ++i)
        applyTrendKey(v, platform::term::KeyEvent::character(static_cast<char32_t>('t')), ModalKind::None);
    EXPECT_EQ(v.figure, record::Figure::ConnectionsUsed);  // round to the first again
}

}  // namespace
}  // namespace quillmoor::live::screen
