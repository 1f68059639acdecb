// The lock tree tab on crafted samples: a pile-up behind one idle transaction, a chain, a
// session under two blockers, and a blocker the sample holds no row for.
#include "live/screen/lock_tree_tab.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillmoor::live::screen {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace dash = platform::dash;

// Every session gets the same duration of 65 seconds, so a different time on screen can only come
// from a lock's own waiting time.
monitor::Backend session(std::int64_t pid, std::string state, std::vector<std::int64_t> blockedBy,
                         std::string query = "update orders set paid = true") {
    monitor::Backend b;
    b.pid = pid;
    b.user = "app";
    b.state = std::move(state);
    b.durationSeconds = 65;
    b.blockedBy = std::move(blockedBy);
    b.query = std::move(query);
    return b;
}

// Draws with a fresh TableView and without marks. Row 0 of the result is the column headings, so
// line i of the tree is found at index i + 1 as long as the height has room for it.
std::vector<std::string> drawn(const std::vector<LockTreeLine>& lines, int width, int height) {
    dash::Canvas canvas(width, height);
    dash::TableView view;
    drawLockTree(canvas, canvas.bounds(), lines, view, dash::unicodeGlyphs());
    return canvas.lines();
}

// One root and 30 waiters make 31 lines, but the screen is only 8 high, so the checks stay with
// the first rows.
TEST(LockTreeTab, ThirtyBehindOneIdleTransactionReadAsOneRootWithItsWaiters) {
    monitor::Snapshot s;
    s.backends.push_back(session(100, "idle in transaction", {}, "begin; update orders"));
    for (std::int64_t pid = 200; pid < 230; ++pid) s.backends.push_back(session(pid, "active", {100}));
    // Only pid 201 has an awaited lock. Its wait of 12 seconds differs from the common 65, which
    // shows which of the two the time column takes.
    const std::vector<monitor::LockInfo> locks = {{201, "RowExclusiveLock", "public.orders", false, 12.0}};
    const auto lines = lockTreeLines(s, &locks);
    ASSERT_EQ(lines.size(), 31u);
    const auto screen = drawn(lines, 80, 8);
    EXPECT_THAT(screen[0], StartsWith("pid"));
    EXPECT_THAT(screen[1], StartsWith("100 "));
    EXPECT_THAT(screen[1], HasSubstr("holds 30"));
    EXPECT_THAT(screen[2], StartsWith("  + 200 "));
    EXPECT_THAT(screen[3], StartsWith("  + 201 "));
    EXPECT_THAT(screen[3], HasSubstr("RowExclusive public.orders"));
    EXPECT_THAT(screen[3], HasSubstr("12s"));  // the wait, not the query's age
}

TEST(LockTreeTab, AQueueOfThirtyRowLockWaitersKeepsEveryPidReadableAt80Columns) {
    // Waiters for one row queue up: each waits for the one before it, a chain thirty deep.
    monitor::Snapshot s;
    s.backends.push_back(session(1000000, "idle in transaction", {}));
    for (std::int64_t n = 1; n <= 30; ++n)
        s.backends.push_back(session(1000000 + n, "active", {1000000 + n - 1}));
    // Without locks the tree is built all the same: its shape comes from blockedBy alone, and the
    // locks only fill in details.
    const auto lines = lockTreeLines(s, nullptr);
    ASSERT_EQ(lines.size(), 31u);
    // 33 rows hold the headings, the 31 lines and one spare row at the bottom.
    const auto screen = drawn(lines, 80, 33);
    struct Case {
        int depth;
        const char* starts;
    };
    // Depths 4 and 5 are the two sides of the indentation limit: both start with eight spaces, but
    // the second writes its depth out.
    for (const Case& c : {Case{0, "1000000 "}, Case{1, "  + 1000001 "}, Case{4, "        + 1000004 "},
                          Case{5, "        +5 1000005 "}, Case{30, "        +30 1000030 "}})
        EXPECT_THAT(screen[static_cast<std::size_t>(1 + c.depth)], StartsWith(c.starts)) << c.depth;
    // Skips the headings and the spare last row. Row 1 must show pid 1000000 and row 31 pid
    // 1000030, so no pid may be cut off at any depth.
    for (std::size_t row = 1; row < screen.size() - 1; ++row)
        EXPECT_THAT(screen[row], HasSubstr(std::to_string(1000000 + row - 1))) << row;
}

// Pid 10 is known only because 11 names it as its blocker, so it becomes a root without a session.
// Pid 13 waits for both 12 and 20 and is drawn under each, with " *" both times; four sessions
// thus give six lines.
TEST(LockTreeTab, ChainsIndentSeveralBlockersAreMarkedAndABlockerWithoutARowIsNamed) {
    monitor::Snapshot s;
    s.backends = {session(11, "active", {10}), session(12, "active", {11}), session(13, "active", {12, 20}),
                  session(20, "idle in transaction", {})};
    const auto lines = lockTreeLines(s, nullptr);
    const auto screen = drawn(lines, 100, 10);
    EXPECT_THAT(screen[1], StartsWith("10 "));
    EXPECT_THAT(screen[1], HasSubstr("(no row in this sample)"));
    EXPECT_THAT(screen[2], StartsWith("  + 11 "));
    EXPECT_THAT(screen[3], StartsWith("    + 12 "));
    EXPECT_THAT(screen[4], StartsWith("      + 13 *"));
    EXPECT_THAT(screen[5], StartsWith("20 "));
    EXPECT_THAT(screen[6], StartsWith("  + 13 *"));
}

// A session that neither waits nor blocks gets no line, so the table is empty and the message
// stands right below the headings.
TEST(LockTreeTab, NobodyWaitingSaysSo) {
    monitor::Snapshot s;
    s.backends = {session(1, "active", {})};
    const auto screen = drawn(lockTreeLines(s, nullptr), 60, 4);
    EXPECT_THAT(screen[1], StartsWith("no session waits for another"));
}

}  // namespace
}  // namespace quillmoor::live::screen
