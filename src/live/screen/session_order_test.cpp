// The sessions listed: sorted by each key both ways, filtered by text, cut at a duration.
#include "live/screen/session_order.hpp"

#include <gtest/gtest.h>

namespace quillmoor::live::screen {
namespace {

// Checks which sessions are listed and in what order, by comparing lists of pids. The helpers
// build backends with a few chosen fields, and the two constant lists give the tests shared rows
// that they do not change. One list holds plain sessions for the sort keys, the filter and the
// minimum; the other adds workers and server processes for the grouping and the hiding. The last
// test covers the title and the steps of the minimum duration.
monitor::Backend session(std::int64_t pid, std::string user, std::optional<double> seconds,
                         std::string app = "", std::string query = "select 1") {
    monitor::Backend b;
    b.pid = pid;
    b.user = std::move(user);
    b.database = "shop";
    b.application = std::move(app);
    b.state = "active";
    b.durationSeconds = seconds;
    b.query = std::move(query);
    return b;
}

std::vector<std::int64_t> pids(const std::vector<monitor::Backend>& shown) {
    std::vector<std::int64_t> out;
    for (const auto& b : shown) out.push_back(b.pid);
    return out;
}

// Sets no filter and no minimum, so every row comes back and just the order is under test.
std::vector<std::int64_t> sortedPids(const std::vector<monitor::Backend>& backends, SortKey key,
                                     bool reversed,
                                     const std::map<std::int64_t, monitor::ProcessUsage>& usage) {
    SessionOrder order;
    order.key = key;
    order.reversed = reversed;
    return pids(shownSessions(backends, order, usage));
}

// The rows are chosen for their edge cases: 30 and 40 tie at 5 s, 10 and 40 share a user, 20 has
// no duration, and "Bob" has a capital that would sort before "amy" if case counted.
const std::vector<monitor::Backend> kSessions = {
    session(30, "zed", 5, "psql", "select * from Orders"), session(10, "amy", 700, "app"),
    session(20, "Bob", std::nullopt, "app"), session(40, "amy", 5, "cron", "vacuum orders")};
// Pids 10 and 20 have no entry, so they have no figure for processor, memory or io. The other two
// change places between processor and memory, which shows that each key reads its own figure.
const std::map<std::int64_t, monitor::ProcessUsage> kUsage = {{30, {80, 1000, 0.0, 0.0}},
                                                              {40, {5, 9000, 100.0, 0.0}}};

TEST(SessionOrder, EachKeySortsBothWaysWithTiesByPidAndMissingFiguresLast) {
    struct Case {
        SortKey key;
        bool reversed;
        std::vector<std::int64_t> order;
    };
    // Reversing the user gives 30, 20, 10, 40: zed, Bob and the two amys, who stay in pid order.
    // Reversing the duration puts the tie at 5 s first, then 700 s, and 20 stays last for want of
    // a duration.
    const Case cases[] = {
        {SortKey::Duration, false, {10, 30, 40, 20}},    {SortKey::Duration, true, {30, 40, 10, 20}},
        {SortKey::Pid, false, {10, 20, 30, 40}},         {SortKey::Pid, true, {40, 30, 20, 10}},
        {SortKey::User, false, {10, 40, 20, 30}},        {SortKey::User, true, {30, 20, 10, 40}},
        {SortKey::Application, false, {10, 20, 40, 30}}, {SortKey::Cpu, false, {30, 40, 10, 20}},
        {SortKey::Cpu, true, {40, 30, 10, 20}},          {SortKey::Memory, false, {40, 30, 10, 20}},
        {SortKey::Io, false, {40, 30, 10, 20}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sortedPids(kSessions, c.key, c.reversed, kUsage), c.order)
            << static_cast<int>(c.key) << (c.reversed ? " reversed" : "");
}

TEST(SessionOrder, TheFilterMatchesAnyNamedFieldWhateverTheCaseAndTheMinimumCutsShortOnes) {
    SessionOrder order;
    order.filter = "ORDERS";
    // The word occurs in the queries alone, as "Orders" in 30 and "orders" in 40. Both have run
    // for 5 s, so the pid decides their order.
    EXPECT_EQ(pids(shownSessions(kSessions, order, {})), (std::vector<std::int64_t>{30, 40}));
    order.filter = "bob";
    EXPECT_EQ(pids(shownSessions(kSessions, order, {})), (std::vector<std::int64_t>{20}));
    order.filter = "";
    order.minimumSeconds = 10;
    // The two sessions of 5 s are too short and 20 has no duration to compare, which leaves the
    // one of 700 s.
    EXPECT_EQ(pids(shownSessions(kSessions, order, {})), (std::vector<std::int64_t>{10}));
}

// A parallel query's leader (100) with two workers, one worker whose leader is not listed (401),
// an autovacuum worker holding a session up (700) and a process of the server's own (900).
monitor::Backend process(std::int64_t pid, std::string type, std::optional<double> seconds,
                         std::optional<std::int64_t> leader = std::nullopt, std::string user = "") {
    monitor::Backend b = session(pid, std::move(user), seconds);
    b.backendType = std::move(type);
    b.leaderPid = leader;
    return b;
}

const std::vector<monitor::Backend> kProcesses = [] {
    std::vector<monitor::Backend> all = {
        session(100, "amy", 50, "etl"),
        process(101, "parallel worker", 49, 100, "amy"),
        process(102, "parallel worker", 5, 100, "amy"),
        session(200, "bob", 60),
        session(300, "zed", 10),
        process(401, "parallel worker", 70, 400, "amy"),
        process(700, "autovacuum worker", 20),
        process(900, "checkpointer", std::nullopt),
    };
    // Index 4 is session 300, which now waits for the autovacuum worker 700. A row put in before
    // it would shift the index and make another session the waiting one.
    all[4].blockedBy = {700};
    return all;
}();

TEST(SessionOrder, WorkersFollowTheirListedLeaderWhateverTheSort) {
    const std::map<std::int64_t, monitor::ProcessUsage> usage = {
        {102, {90, 1, 0.0, 0.0}}, {300, {50, 1, 0.0, 0.0}}, {101, {5, 1, 0.0, 0.0}}};
    struct Case {
        SortKey key;
        bool reversed;
        std::vector<std::int64_t> order;
    };
    // By duration alone the order is 401, 200, 100, 101, 700, 300, 102, 900; then 102 moves up
    // behind 101, under leader 100. Worker 401 stays on top at 70 s, since its leader 400 is not
    // in the list.
    const Case cases[] = {
        {SortKey::Duration, false, {401, 200, 100, 101, 102, 700, 300, 900}},
        {SortKey::Duration, true, {300, 700, 100, 102, 101, 200, 401, 900}},
        {SortKey::Pid, false, {100, 101, 102, 200, 300, 401, 700, 900}},
        {SortKey::Pid, true, {900, 700, 401, 300, 200, 100, 102, 101}},
        {SortKey::User, false, {700, 900, 100, 101, 102, 401, 200, 300}},
        // The workers' own figures order them under their leader, not among the others.
        {SortKey::Cpu, false, {300, 100, 102, 101, 200, 401, 700, 900}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sortedPids(kProcesses, c.key, c.reversed, usage), c.order)
            << static_cast<int>(c.key) << (c.reversed ? " reversed" : "");
}

TEST(SessionOrder, HiddenProcessesLeaveOnlySessionsAndWhatHoldsThemUp) {
    SessionOrder order;
    order.hideProcesses = true;
    // The workers 101, 102 and 401 and the checkpointer go, while 700 stays because 300 waits for
    // it. It takes its place by its 20 s, between 100 and 300.
    EXPECT_EQ(pids(shownSessions(kProcesses, order, {})), (std::vector<std::int64_t>{200, 100, 700, 300}));
    order.hideProcesses = false;
    EXPECT_EQ(shownSessions(kProcesses, order, {}).size(), kProcesses.size());
    // The type is matched by the filter too.
    order.filter = "AUTOVACUUM";
    EXPECT_EQ(pids(shownSessions(kProcesses, order, {})), (std::vector<std::int64_t>{700}));
}

TEST(SessionOrder, LeadersNamingEachOtherLoseNoRow) {
    // 1 and 2 name each other and 3 names itself. If every process with a leader were held back
    // until that leader is listed, none of the three would come out.
    const std::vector<monitor::Backend> loop = {process(1, "parallel worker", 3, 2),
                                                process(2, "parallel worker", 2, 1),
                                                process(3, "parallel worker", 1, 3)};
    EXPECT_EQ(pids(shownSessions(loop, {}, {})).size(), 3u);
}

TEST(SessionOrder, TheTitleSaysWhatIsNotTheDefault) {
    SessionOrder order;
    EXPECT_EQ(orderTitle(order), "");
    order.key = SortKey::Cpu;
    order.reversed = true;
    // The escape byte must reach the title as the four visible characters \x1b and not as a
    // control character that the terminal would act on.
    order.filter = "app\x1b";
    order.minimumSeconds = 60;
    EXPECT_EQ(orderTitle(order), "by cpu reversed, filter \"app\\x1b\", over 1m00s");
    int m = 0;
    std::vector<int> steps;
    // Each result is fed back as the next input, so five calls walk the whole cycle from no
    // minimum back to none.
    for (int i = 0; i < 5; ++i) steps.push_back(m = nextMinimum(m));
    EXPECT_EQ(steps, (std::vector<int>{1, 10, 60, 600, 0}));
}

}  // namespace
}  // namespace quillmoor::live::screen
