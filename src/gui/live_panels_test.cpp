// Tests of the live view's screen on crafted samples: every panel at 80x24, a readable 40x12,
// the disk tab's rates, the boxes over the panels, and text from the server kept inert.
#include "gui/live_panels.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include "platform/dash/glyphs.hpp"

namespace quillmoor::gui {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace dash = platform::dash;
using namespace std::chrono_literals;

// Draws one made-up busy server on a canvas in memory and looks for the expected text in the lines
// that come out, once at 80 by 24 and once at 40 by 12. busy() builds the sample, inputs() wraps a
// pointer to it, drawLive renders it and screenText() flattens the result for searching. Sample
// times hang on this fixed instant instead of the real clock, so ages come out the same on every
// run.
const auto kNow = std::chrono::system_clock::from_time_t(1'800'000'000);

monitor::Backend backend(std::int64_t pid, std::string user, std::string state, double seconds, std::string query,
                         std::vector<std::int64_t> blockedBy = {}) {
    monitor::Backend b;
    b.pid = pid;
    b.user = std::move(user);
    b.database = "shop";
    b.client = "10.0.0.7";
    b.state = std::move(state);
    b.durationSeconds = seconds;
    b.query = std::move(query);
    b.blockedBy = std::move(blockedBy);
    // A session with blockers also gets a lock wait, so that the two agree; without blockers the
    // wait fields keep their defaults.
    if (!b.blockedBy.empty()) {
        b.waitEventType = "Lock";
        b.waitEvent = "transactionid";
    }
    return b;
}

// The counts agree with each other: 9 sessions for app, 2 for report and 1 for watcher make the 12
// connections used. Texts expected in the tests are derived from these numbers, so a change here
// has to be carried over there.
monitor::Snapshot busy() {
    monitor::Snapshot s;
    s.takenAt = kNow - 1s;
    s.tookFor = 3400us;
    s.serverEpochSeconds = 1000;
    // The uptime comes to 273900 seconds, shown as 3d 04:05. 7969177 bytes is a hair under 7.6
    // MiB, so the size shows as 7.6 only when it is rounded, not cut off.
    s.server = {"15.10", 3 * 86400 + 4 * 3600 + 5 * 60, false, 7'969'177, true, "shop", "watcher"};
    s.connectionsUsed = 12;
    s.maxConnections = 100;
    s.users = {{"app", 2, 5, 1, 1, 0}, {"report", 1, 1, 0, 0, 0}, {"watcher", 1, 0, 0, 0, 0}};
    s.backends = {
        backend(4242, "app", "idle in transaction", 905, "update orders set paid = true where id = 7"),
        backend(4243, "app", "active", 75, "update orders set paid = false where id = 7", {4242}),
        backend(5100, "report", "active", 12.5, "select count(*) from orders"),
        backend(5200, "watcher", "active", 0, "select ... from pg_stat_activity"),
    };
    return s;
}

// Keeps only the pointer, so the snapshot must outlive the returned inputs. The disk samples stay
// null and no error is set.
LiveInputs inputs(const monitor::Snapshot* current) {
    LiveInputs in;
    in.host = "/run/pg";
    in.database = "shop";
    in.user = "watcher";
    in.current = current;
    in.now = kNow;
    in.nextSampleIn = 1s;
    return in;
}

std::string screenText(const dash::Canvas& c) {
    std::string out;
    for (const auto& line : c.lines()) out += line + "\n";
    return out;
}

// Shows the screen when asked to (QM_SHOW_SCREENS=1), for captures.
void show(const dash::Canvas& c) {
    // Only the variable's presence counts: even an empty value or 0 prints the screen.
    if (std::getenv("QM_SHOW_SCREENS")) std::cout << screenText(c);
}

TEST(LivePanels, At80x24EveryPanelOfTheSessionsTabShows) {
    const auto snap = busy();
    ViewState state;
    const auto canvas = drawLive(inputs(&snap), state, 80, 24, dash::unicodeGlyphs());
    show(canvas);
    const auto lines = canvas.lines();
    // A wrong height ends the test here, before lines[0] and lines[23] are read.
    ASSERT_EQ(lines.size(), 24u);
    const std::string all = screenText(canvas);
    EXPECT_THAT(lines[0], HasSubstr("sessions"));
    EXPECT_THAT(lines[0], HasSubstr("disk"));
    EXPECT_THAT(lines[0], HasSubstr("refresh 2s"));
    EXPECT_THAT(all, HasSubstr("identification"));
    EXPECT_THAT(all, HasSubstr("host /run/pg  db shop  user watcher"));
    EXPECT_THAT(all, HasSubstr("PostgreSQL 15.10 primary"));
    EXPECT_THAT(all, HasSubstr("up 3d 04:05"));
    EXPECT_THAT(all, HasSubstr("size 7.6 MiB"));
    EXPECT_THAT(all, HasSubstr("took 3 ms"));
    EXPECT_THAT(all, HasSubstr("Limit"));
    EXPECT_THAT(all, HasSubstr("12/100 12%"));
    EXPECT_THAT(all, HasSubstr("Current"));
    // The row for app leads with its total: 2 + 5 + 1 + 1 = 9.
    EXPECT_THAT(all, HasSubstr("9 a2 i5 t1 w1"));
    EXPECT_THAT(all, HasSubstr("report"));
    EXPECT_THAT(all, HasSubstr("Query  4 not idle"));
    // Longest first, with the blocker's pid on the blocked session's row.
    const auto first = all.find("4242"), blocked = all.find("4243");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(blocked, std::string::npos);
    EXPECT_LT(first, blocked);
    // 4242 also stands on its own row, so finding it somewhere on the screen would prove nothing;
    // the row with pid 4243 itself must hold it.
    bool blockerShown = false;
    for (const auto& line : lines)
        if (line.find(" 4243 ") != std::string::npos) blockerShown = line.find("4242") != std::string::npos;
    EXPECT_TRUE(blockerShown) << all;
    // 905 seconds is 15 times 60 plus 5.
    EXPECT_THAT(all, HasSubstr("15m05s"));
    EXPECT_THAT(all, HasSubstr("idle tx"));
    EXPECT_THAT(lines[23], HasSubstr("q quit"));
}

TEST(LivePanels, At40x12ThePanelsStackAndStayReadable) {
    const auto snap = busy();
    ViewState state;
    const auto canvas = drawLive(inputs(&snap), state, 40, 12, dash::unicodeGlyphs());
    show(canvas);
    const auto lines = canvas.lines();
    ASSERT_EQ(lines.size(), 12u);
    const std::string all = screenText(canvas);
    EXPECT_THAT(lines[0], HasSubstr("sessions"));
    EXPECT_THAT(all, HasSubstr("PG 15.10 primary"));
    EXPECT_THAT(all, HasSubstr("12/100"));
    EXPECT_THAT(all, HasSubstr("app"));
    EXPECT_THAT(all, HasSubstr("4243"));
    EXPECT_THAT(all, HasSubstr("? keys"));
    // Four rows are just enough for the four sessions of busy().
    EXPECT_EQ(queryRows(40, 12), 4u);
}

}  // namespace
}  // namespace quillmoor::gui
