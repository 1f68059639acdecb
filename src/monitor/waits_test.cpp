// The wait events over a window of samples.
#include "monitor/waits.hpp"

#include <gtest/gtest.h>

namespace quillmoor::monitor {
namespace {

// Feeds made-up sessions into a history and checks averages, peaks, trimming and the fresh start.
// The helper makes an active session, which without arguments has no wait event and so counts as
// CPU. Times are plain numbers of seconds, so no test has to wait.
Backend active(std::string type = "", std::string event = "") {
    Backend b;
    b.state = "active";
    b.waitEventType = std::move(type);
    b.waitEvent = std::move(event);
    return b;
}

TEST(WaitHistory, AveragesAndPeaksOverTheWindowLeavingIdleSessionsOut) {
    WaitHistory history(60);
    // It has a wait event but is not active; if it were counted, a fourth share would appear.
    Backend idleTx = active("Client", "ClientRead");
    idleTx.state = "idle in transaction";
    history.add(0, {active("Lock", "relation"), active("Lock", "relation"), active(), idleTx});
    history.add(2, {active("Lock", "relation"), active("IO", "DataFileRead")});
    const auto shares = history.shares();
    ASSERT_EQ(shares.size(), 3u);
    // Two sessions, then one, over two samples: 3 / 2 = 1.5 on average with a peak of 2. The next
    // two tie at 0.5 and follow in order of type.
    EXPECT_EQ(shares[0], (WaitShare{"Lock", "relation", 1.5, 2}));
    EXPECT_EQ(shares[1], (WaitShare{"CPU", "", 0.5, 1}));
    EXPECT_EQ(shares[2], (WaitShare{"IO", "DataFileRead", 0.5, 1}));
    EXPECT_DOUBLE_EQ(history.spanSeconds(), 2);
}

TEST(WaitHistory, OldSamplesLeaveAndAClockGoingBackStartsOver) {
    WaitHistory history(10);
    history.add(0, {active("Lock", "tuple")});
    history.add(5, {active()});
    history.add(16, {active()});
    EXPECT_EQ(history.samples(), 1u);  // 0 and 5 are more than ten seconds before 16
    ASSERT_EQ(history.shares().size(), 1u);
    EXPECT_EQ(history.shares()[0].type, "CPU");
    // 3 is earlier than the newest sample at 16, so the history is cleared and only this sample
    // remains.
    history.add(3, {active("IO", "WALWrite")});
    EXPECT_EQ(history.samples(), 1u);
    EXPECT_EQ(history.shares()[0].type, "IO");
}

TEST(WaitHistory, AnEmptyWindowHasNoShares) {
    WaitHistory history;
    EXPECT_TRUE(history.shares().empty());
    // Stored as a sample although it has no sessions; a single sample spans no time.
    history.add(1, {});
    EXPECT_TRUE(history.shares().empty());
    EXPECT_DOUBLE_EQ(history.spanSeconds(), 0);
}

}  // namespace
}  // namespace quillmoor::monitor
