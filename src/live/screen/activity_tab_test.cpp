// The activity tab on crafted figures: the statements with their rates, the waits and the
// progress, and what it says when there are none.
#include "live/screen/activity_tab.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillmoor::live::screen {
namespace {

using ::testing::HasSubstr;
namespace dash = platform::dash;

// Draws the tab on a canvas of its own with a fresh table view, so no selection carries over
// between calls. The newline after each line keeps an expected substring from matching across two
// lines.
std::string screenText(const ActivityFigures& f, int width, int height, bool roomy) {
    dash::Canvas canvas(width, height);
    dash::TableView view;
    drawActivity(canvas, canvas.bounds(), roomy, f, view, dash::unicodeGlyphs());
    std::string all;
    for (const auto& line : canvas.lines()) all += line + "\n";
    return all;
}

// Runs the same figures through both layouts, since the box and the plain title leave different
// room. At 80 cells the rows/s column is present but the hit, read and temp ones are not.
TEST(ActivityTab, StatementsWaitsAndProgressWithTheirFigures) {
    monitor::StatementRate hot;
    hot.now.query = "update pgbench_accounts set abalance = abalance + $1 where aid = $2";
    hot.callsPerSecond = 812;
    hot.timeMsPerSecond = 350;
    hot.meanMs = 0.43;
    // `f` keeps only pointers to this list and to the two samples, so they must outlive each
    // drawing.
    const std::vector<monitor::StatementRate> statements{hot};
    // The samples are 10 seconds and 500 blocks apart, which makes the expected 50/s; 600 of 1000
    // blocks makes the 60%.
    monitor::ProgressSample before{
        100, {{77, "CREATE INDEX", "shop", "public.orders", "building index", 100, 1000, "blocks"}}};
    monitor::ProgressSample now{
        110, {{77, "CREATE INDEX", "shop", "public.orders", "building index", 600, 1000, "blocks"}}};
    ActivityFigures f;
    f.statements = &statements;
    f.progress = &now;
    f.progressBefore = &before;
    // One wait with an event and one without.
    f.waits = {{"Lock", "transactionid", 12.5, 30}, {"CPU", "", 2, 3}};
    f.waitSpanSeconds = 300;
    for (const bool roomy : {true, false}) {
        const std::string text = screenText(f, 80, 24, roomy);
        EXPECT_THAT(text, HasSubstr("812/s")) << text;
        EXPECT_THAT(text, HasSubstr("350 ms")) << text;
        EXPECT_THAT(text, HasSubstr("0.43 ms")) << text;
        EXPECT_THAT(text, HasSubstr("update pgbench_accounts")) << text;
        EXPECT_THAT(text, HasSubstr("12.5 avg   30 peak  Lock:transactionid")) << text;
        EXPECT_THAT(text, HasSubstr("Waits, last 5m")) << text;
        EXPECT_THAT(text, HasSubstr("77 CREATE INDEX public.orders  60%  50/s blocks  building index"))
            << text;
    }
}

// Both pointers stay null and `waits` empty, so each part falls back to its message.
// `progressNote` is empty too, which selects the default progress text.
TEST(ActivityTab, SaysWhyThereIsNothing) {
    ActivityFigures f;
    f.statementsNote = "pg_stat_statements is not installed in this database";
    const std::string text = screenText(f, 80, 24, true);
    EXPECT_THAT(text, HasSubstr("pg_stat_statements is not installed"));
    EXPECT_THAT(text, HasSubstr("no active session"));
    EXPECT_THAT(text, HasSubstr("no vacuum, index build, copy or backup running"));
}

}  // namespace
}  // namespace quillmoor::live::screen
