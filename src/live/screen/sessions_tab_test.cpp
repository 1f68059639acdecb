// The sessions tab's columns: usage present with figures when the backends' processes could be
// read, absent (not zero) when not; the application and the client where there is room; the
// processes that are not sessions, shown or hidden.
#include "live/screen/sessions_tab.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "live/screen/panels.hpp"
#include "live/screen/session_order.hpp"

namespace quillmoor::live::screen {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace dash = platform::dash;

// Two plain sessions, pids 4242 and 4243. Their type stays empty, which counts as a client
// backend, and each query repeats its pid so that the rows can be told apart.
monitor::Snapshot twoBackends() {
    monitor::Snapshot s;
    s.maxConnections = 100;
    for (std::int64_t pid : {4242, 4243}) {
        monitor::Backend b;
        b.pid = pid;
        b.user = "app";
        b.state = "active";
        b.durationSeconds = 3;
        b.query = "select " + std::to_string(pid);
        s.backends.push_back(b);
    }
    return s;
}

// The whole screen as one string, for checks that do not care which line holds a text. Only the
// width varies; the height stays at 24.
std::string queriesOf(const LiveInputs& in, int width) {
    const auto canvas = drawLive(in, ViewState{}, width, 24, dash::unicodeGlyphs());
    std::string all;
    for (const auto& line : canvas.lines()) all += line + "\n";
    return all;
}

TEST(SessionsTab, CpuAndMemoryShowWhereTheyWereMeasuredAndNowhereElse) {
    const auto s = twoBackends();
    LiveInputs in;
    in.current = &s;
    // With no usage at all the measured columns are left out. The entry added next, for one pid
    // only, brings them in for both rows.
    EXPECT_THAT(queriesOf(in, 80), Not(HasSubstr("cpu%")));
    in.usage[4242] = monitor::ProcessUsage{97.5, 12 << 20, 0.0, 4096.0};
    const std::string wide = queriesOf(in, 120);
    EXPECT_THAT(wide, HasSubstr("cpu%"));
    EXPECT_THAT(wide, HasSubstr("io/s"));
    // 97.5 is not below 10, so it prints without decimals, as 98. 12 << 20 bytes read as 12.0 MiB,
    // and a read rate of 0 plus a write rate of 4096 as 4.0 KiB.
    EXPECT_THAT(wide, HasSubstr("4242    98 12.0 MiB   4.0 KiB"));
    EXPECT_THAT(wide, HasSubstr("4243     -        -         -"));  // not measured yet: no figure
    // The box's border takes two columns: 90 leaves the table 88, the least at which memory shows;
    // 80 leaves 78, too few for memory or io; 40 leaves 38, where the cpu column goes as well.
    EXPECT_THAT(queriesOf(in, 90), HasSubstr(" mem "));
    const std::string medium = queriesOf(in, 80);
    EXPECT_THAT(medium, HasSubstr("cpu%"));
    EXPECT_THAT(medium, Not(HasSubstr("io/s")));
    EXPECT_THAT(queriesOf(in, 40), Not(HasSubstr("cpu%")));
}

TEST(SessionsTab, At80ColumnsWithTheCpuShownABlockerPidStillFitsInFull) {
    auto s = twoBackends();
    // In full these pids need 23 cells, and two of them with "+1" need 18. One pid with "+2" takes
    // exactly the 10 cells the blocked column asks for at this width.
    s.backends[1].blockedBy = {4194301, 4194302, 4194303};
    s.backends[1].waitEventType = "Lock";
    s.backends[1].waitEvent = "tuple";
    LiveInputs in;
    in.current = &s;
    in.usage[4242] = monitor::ProcessUsage{97.5, 12 << 20, 0.0, 4096.0};
    const std::string screen = queriesOf(in, 80);
    EXPECT_THAT(screen, HasSubstr("cpu%"));
    EXPECT_THAT(screen, HasSubstr("4194301 +2"));  // the first blocker, and how many more
    EXPECT_THAT(screen, HasSubstr("Lock:tuple"));
}

// The table's lines, its title and header first, each as drawn.
std::vector<std::string> tableLines(const LiveInputs& in, const ViewState& state, int width) {
    // Lines are kept from the table's title onwards, so index 0 is the title, 1 the header and 2
    // the first session. Without a title the result is empty.
    const auto canvas = drawLive(in, state, width, 24, dash::unicodeGlyphs());
    std::vector<std::string> out;
    for (const auto& line : canvas.lines())
        if (!out.empty() || line.find("Query  ") != std::string::npos) out.push_back(line);
    return out;
}

// The index of the first line holding the text, or lines.size() when none does; the test that
// hides processes compares with that value to prove a row absent.
std::size_t lineOf(const std::vector<std::string>& lines, const std::string& needle) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(needle) != std::string::npos) return i;
    return lines.size();
}

TEST(SessionsTab, TheApplicationComesWhereTheQueryKeepsRoomAndTheClientWithItsPort) {
    auto s = twoBackends();
    s.backends[0].application = "billing-worker";
    s.backends[0].client = "10.0.0.7";
    s.backends[0].clientPort = 53122;
    LiveInputs in;
    in.current = &s;
    struct Case {
        int width;
        bool application, client;
    };
    // From 102 columns the client and wider names take the room the application had.
    const Case cases[] = {{80, false, false}, {100, true, false}, {102, false, true},
                          {120, false, true}, {130, true, true},  {200, true, true}};
    // At 130 columns the table has 128: fixed widths of 82, a blank for each of 9 columns and the
    // query's 24 make 115, which leaves the application 13. At 120 only 3 are left, under its
    // least of 8, so it is dropped.
    for (const auto& c : cases) {
        const auto lines = tableLines(in, ViewState{}, c.width);
        ASSERT_GE(lines.size(), 2u) << c.width;
        EXPECT_EQ(lines[1].find("applica") != std::string::npos, c.application) << c.width;
        EXPECT_EQ(lines[1].find("client") != std::string::npos, c.client) << c.width;
        const std::string row = lines[lineOf(lines, " 4242 ")];
        if (c.client) {
            EXPECT_THAT(row, HasSubstr("10.0.0.7:53122")) << c.width;
        }
        // The query keeps its room: the application gives way first.
        EXPECT_THAT(row, HasSubstr(c.width >= 130 ? "select 4242" : "sel")) << c.width;
    }
    // The name has 14 characters, one more than the column gets at 130, so it is checked in full
    // at 200, where the column reaches its cap of 24.
    EXPECT_THAT(tableLines(in, ViewState{}, 200)[2], HasSubstr("billing-worker"));
}

TEST(SessionsTab, AWorkerShowsUnderItsLeaderMarkedAndTheKeyHidesTheProcesses) {
    auto s = twoBackends();
    // Copying the second session gives the worker that session's query, so its row should end in
    // "select 4243" after the prefix.
    monitor::Backend worker = s.backends[1];
    worker.pid = 5001;
    worker.backendType = "parallel worker";
    worker.leaderPid = 4243;
    monitor::Backend checkpointer;
    checkpointer.pid = 90;
    checkpointer.backendType = "checkpointer";
    // The worker goes in ahead of its leader on purpose: it can only be found below it if
    // shownSessions moves it there.
    s.backends.insert(s.backends.begin(), worker);
    s.backends.push_back(checkpointer);
    for (const bool hide : {false, true}) {
        ViewState state;
        state.order.hideProcesses = hide;
        const auto listed = shownSessions(s.backends, state.order, {});
        LiveInputs in;
        in.current = &s;
        in.sessions = &listed;
        const auto lines = tableLines(in, state, 200);
        ASSERT_FALSE(lines.empty());
        if (hide) {
            EXPECT_THAT(lines[0], HasSubstr("Query  2 not idle, other processes hidden"));
            EXPECT_EQ(lineOf(lines, " 5001 "), lines.size());
            EXPECT_EQ(lineOf(lines, "   90 "), lines.size());
            continue;
        }
        // Four rows less two processes leave two sessions, none of them idle.
        EXPECT_THAT(lines[0], HasSubstr("Query  2 not idle, 2 other processes"));
        const std::size_t leader = lineOf(lines, " 4243 ");
        ASSERT_LT(leader + 1, lines.size());
        EXPECT_THAT(lines[leader + 1], HasSubstr("[parallel worker of 4243] select 4243"));
        EXPECT_THAT(lines[lineOf(lines, "   90 ")], HasSubstr("[checkpointer]"));
    }
}

}  // namespace
}  // namespace quillmoor::live::screen
