// Tests of the live view's state changes: tabs, selection, interval, pause and the questions.
#include "live/screen/state.hpp"

#include <gtest/gtest.h>

#include "monitor/snapshot.hpp"

namespace quillmoor::live::screen {
namespace {

// Feeds key actions and hand-built snapshots to the view's state functions and checks three
// results: the changed ViewState, the returned Effects and the status text. A case usually calls
// followSnapshot first, so that selectedPid names a row, and then passes the same snapshot to each
// applyAction. Requests are compared as values and nothing carries them out. A question spans two
// calls: the ask fills state.modal, and a later Yes turns that modal into a request. Cases that
// pass nullptr show which actions work before the first sample.
monitor::Snapshot withPids(std::vector<std::int64_t> pids) {
    monitor::Snapshot s;
    // Row order follows the order of the pids, so a selected index can be read straight off the
    // list. Pid 7 gives user "u7" and query "select 7"; start time, user id and state keep their
    // defaults, and the expected requests below rely on that.
    for (auto pid : pids) {
        monitor::Backend b;
        b.pid = pid;
        b.user = "u" + std::to_string(pid);
        b.query = "select " + std::to_string(pid);
        s.backends.push_back(b);
    }
    return s;
}

TEST(LiveState, TabsCycleInBothDirectionsAndEachHasItsKey) {
    ViewState s;
    // A new state starts on Sessions, so the list begins with the tab after it. The fifth press
    // goes from Replication (4) round to Sessions (0).
    const LiveTab order[] = {LiveTab::Disk, LiveTab::Locks, LiveTab::Activity, LiveTab::Replication,
                             LiveTab::Sessions};
    for (LiveTab next : order) {
        EXPECT_TRUE(applyAction(s, Action::NextTab, nullptr, 5).tabChanged);
        EXPECT_EQ(s.tab, next);
    }
    // Stepping back from the first tab must wrap to the last one instead of leaving the range of
    // the enum.
    EXPECT_TRUE(applyAction(s, Action::PreviousTab, nullptr, 5).tabChanged);
    EXPECT_EQ(s.tab, LiveTab::Replication);
    const std::pair<Action, LiveTab> direct[] = {{Action::DiskTab, LiveTab::Disk},
                                                 {Action::LocksTab, LiveTab::Locks},
                                                 {Action::ActivityTab, LiveTab::Activity},
                                                 {Action::ReplicationTab, LiveTab::Replication},
                                                 {Action::SessionsTab, LiveTab::Sessions}};
    for (const auto& [action, tab] : direct) {
        applyAction(s, action, nullptr, 5);
        EXPECT_EQ(s.tab, tab);
        // The key of the tab already shown reports no change, so the loop has nothing to tell the
        // sampler.
        EXPECT_FALSE(applyAction(s, action, nullptr, 5).tabChanged);
    }
}

TEST(LiveState, EachTabReadsOnlyItsOwnFigures) {
    EXPECT_FALSE(wantedFor(LiveTab::Sessions).any());
    EXPECT_FALSE(wantedFor(LiveTab::Sessions).disk);
    EXPECT_TRUE(wantedFor(LiveTab::Disk).disk);
    EXPECT_TRUE(wantedFor(LiveTab::Disk).wraparound);
    // Comparing the whole struct also proves that no other figure is wanted, which the flag checks
    // on the Disk tab do not. The braces fill Wanted by position, so reordering its members
    // changes what these three lines mean.
    EXPECT_EQ(wantedFor(LiveTab::Locks), (monitor::Wanted{false, true, false, false, false}));
    EXPECT_EQ(wantedFor(LiveTab::Activity), (monitor::Wanted{false, false, true, false, false}));
    EXPECT_EQ(wantedFor(LiveTab::Replication), (monitor::Wanted{false, false, false, true, false}));
}

TEST(LiveState, TheLockTreeSelectsItsOwnLinesAndAsksAboutTheirSession) {
    ViewState s;
    s.tab = LiveTab::Locks;
    TabRows rows;
    // These lines carry no Backend pointer, so the question has to be built from the line's own
    // pid and user. Down moves lockSelected from 0 to 1, which makes pid 200 the subject.
    rows.lockTree = {{100, "app"}, {200, "report"}, {300, ""}};
    applyAction(s, Action::Down, nullptr, 5, rows);
    applyAction(s, Action::AskTerminate, nullptr, 5, rows);
    EXPECT_EQ(s.modal.kind, ModalKind::ConfirmTerminate);
    EXPECT_EQ(s.modal.pid, 200);
    EXPECT_EQ(s.modal.user, "report");
    // There is still no snapshot here: the answer takes its subject from the open modal, not from
    // a sample.
    const auto effects = applyAction(s, Action::Yes, nullptr, 5, rows);
    ASSERT_TRUE(effects.request);
    EXPECT_EQ(*effects.request, (BackendRequest{BackendRequestKind::Terminate, 200, "report"}));
    applyAction(s, Action::End, nullptr, 5, rows);
    EXPECT_EQ(s.lockSelected, 2u);
    s.modal = Modal{};
    // lockSelected is still 2 from the End above while the tree is now empty. The index has to be
    // checked against the lines before it is used, and the result is a refusal instead of a
    // question.
    applyAction(s, Action::AskCancel, nullptr, 5, TabRows{});
    EXPECT_EQ(s.modal.kind, ModalKind::None);
    EXPECT_EQ(s.status, "no session selected");
}

TEST(LiveState, EnterOnATopStatementShowsItsTextInFull) {
    ViewState s;
    s.tab = LiveTab::Activity;
    TabRows rows;
    rows.statements = {"select 1", "update t set x = $1"};
    applyAction(s, Action::Down, nullptr, 5, rows);
    applyAction(s, Action::ShowQuery, nullptr, 5, rows);
    EXPECT_EQ(s.modal.kind, ModalKind::QueryText);
    EXPECT_EQ(s.modal.pid, 0);
    EXPECT_EQ(s.modal.text, "update t set x = $1");
}

TEST(LiveState, TheIntervalStaysBetweenOneAndSixtySeconds) {
    ViewState s;
    EXPECT_EQ(s.intervalSeconds, 2);
    EXPECT_TRUE(applyAction(s, Action::Faster, nullptr, 5).timingChanged);
    EXPECT_EQ(s.intervalSeconds, 1);
    // At the limit the key changes nothing and must not report a timing change either.
    EXPECT_FALSE(applyAction(s, Action::Faster, nullptr, 5).timingChanged);
    EXPECT_EQ(s.intervalSeconds, 1);
    // Going from 1 to 60 in steps of one second takes 59 presses; 70 also shows that further
    // presses stay at the limit.
    for (int i = 0; i < 70; ++i) applyAction(s, Action::Slower, nullptr, 5);
    EXPECT_EQ(s.intervalSeconds, 60);
    EXPECT_FALSE(applyAction(s, Action::Slower, nullptr, 5).timingChanged);
    // A pause is reported through the same flag as a new interval, because the sampler has to hear
    // of both.
    EXPECT_TRUE(applyAction(s, Action::TogglePause, nullptr, 5).timingChanged);
    EXPECT_TRUE(s.paused);
    applyAction(s, Action::TogglePause, nullptr, 5);
    EXPECT_FALSE(s.paused);
}

TEST(LiveState, TheSelectionMovesWithinTheRowsAndScrollsThePage) {
    const auto snap = withPids({10, 11, 12, 13, 14, 15, 16});
    ViewState s;
    // The first snapshot gives a fresh state its pid: index 0 is resolved to the backend in that
    // row.
    followSnapshot(s, snap, 3);
    EXPECT_EQ(s.selectedPid, 10);
    struct Step {
        Action action;
        std::size_t selected, top;
    };
    // Seven rows with three visible put the last possible top at 7 - 3 = 4. Going down to row 3
    // scrolls just enough to show it, so top is 3 - 3 + 1 = 1. PageUp from row 6 lands on row 3,
    // which is above top 4, so top drops to 3. Each step continues from the state the one before
    // left, so their order matters.
    const Step steps[] = {
        {Action::Up, 0, 0},     {Action::Down, 1, 0},     {Action::Down, 2, 0},
        {Action::Down, 3, 1},   {Action::PageDown, 6, 4}, {Action::Down, 6, 4},
        {Action::PageUp, 3, 3}, {Action::Home, 0, 0},     {Action::End, 6, 4},
    };
    for (const auto& step : steps) {
        applyAction(s, step.action, &snap, 3);
        EXPECT_EQ(s.selected, step.selected) << static_cast<int>(step.action);
        EXPECT_EQ(s.tableTop, step.top) << static_cast<int>(step.action);
        // Index and pid have to move together, since followSnapshot uses the pid to find the row
        // again in the next sample.
        EXPECT_EQ(s.selectedPid, snap.backends[s.selected].pid);
    }
}

TEST(LiveState, TheSelectionStaysOnItsBackendAcrossSamples) {
    ViewState s;
    const auto first = withPids({10, 11, 12});
    followSnapshot(s, first, 5);
    applyAction(s, Action::Down, &first, 5);
    EXPECT_EQ(s.selectedPid, 11);
    followSnapshot(s, withPids({12, 13, 11}), 5);  // reordered: it follows the pid
    EXPECT_EQ(s.selected, 2u);
    followSnapshot(s, withPids({12, 13}), 5);  // gone: the index stays in range
    // Index 2 no longer exists among two rows, so it is brought back to 1 and the selection adopts
    // the pid now found there.
    EXPECT_EQ(s.selected, 1u);
    EXPECT_EQ(s.selectedPid, 13);
    // With no rows left the pid must return to 0, meaning none, or a later sample could be
    // searched for a backend that is no longer selected.
    followSnapshot(s, withPids({}), 5);
    EXPECT_EQ(s.selected, 0u);
    EXPECT_EQ(s.selectedPid, 0);
}

TEST(LiveState, CancelAndTerminateAskFirstAndOnlyYesMakesTheRequest) {
    const auto snap = withPids({40, 41});
    // Both questions go through the same steps; each tuple ties the asking action to the modal it
    // opens and the request a yes produces.
    for (const auto& [ask, modal, kind] :
         {std::tuple{Action::AskCancel, ModalKind::ConfirmCancel, BackendRequestKind::Cancel},
          std::tuple{Action::AskTerminate, ModalKind::ConfirmTerminate, BackendRequestKind::Terminate}}) {
        ViewState s;
        followSnapshot(s, snap, 5);
        applyAction(s, Action::Down, &snap, 5);
        EXPECT_FALSE(applyAction(s, ask, &snap, 5).request);
        EXPECT_EQ(s.modal.kind, modal);
        EXPECT_EQ(s.modal.pid, 41);
        EXPECT_EQ(s.modal.user, "u41");
        EXPECT_FALSE(applyAction(s, Action::No, &snap, 5).request);
        EXPECT_EQ(s.modal.kind, ModalKind::None);
        EXPECT_EQ(s.status, "nothing done to pid 41");

        // The No above closed the box, so the question has to be asked again before Yes has
        // anything to confirm.
        applyAction(s, ask, &snap, 5);
        const Effects yes = applyAction(s, Action::Yes, &snap, 5);
        ASSERT_TRUE(yes.request);
        // The start time and user id are left out because withPids sets neither, and the marked
        // flag stays false for a session that was only selected.
        EXPECT_EQ(*yes.request, (BackendRequest{kind, 41, "u41"}));
        EXPECT_EQ(s.modal.kind, ModalKind::None);
        EXPECT_FALSE(s.statusIsError);
    }
}

TEST(LiveState, WithoutASessionNothingIsAskedAndTheDiskTabAsksNothing) {
    ViewState s;
    // An empty snapshot and no snapshot at all are separate cases, and neither may open a box.
    const auto empty = withPids({});
    applyAction(s, Action::AskCancel, &empty, 5);
    EXPECT_EQ(s.modal.kind, ModalKind::None);
    EXPECT_TRUE(s.statusIsError);
    applyAction(s, Action::ShowQuery, nullptr, 5);
    EXPECT_EQ(s.modal.kind, ModalKind::None);

    const auto snap = withPids({7});
    ViewState d;
    d.tab = LiveTab::Disk;
    // The snapshot does hold a session here, so it is the tab alone that keeps the question from
    // being asked.
    applyAction(d, Action::AskTerminate, &snap, 5);
    applyAction(d, Action::ShowQuery, &snap, 5);
    EXPECT_EQ(d.modal.kind, ModalKind::None);
    // A Yes with no question open must not produce a request.
    EXPECT_FALSE(applyAction(d, Action::Yes, &snap, 5).request);
}

TEST(LiveState, EnterShowsTheSelectedQueryAndBackClosesIt) {
    const auto snap = withPids({5, 6});
    ViewState s;
    followSnapshot(s, snap, 5);
    applyAction(s, Action::End, &snap, 5);
    applyAction(s, Action::ShowQuery, &snap, 5);
    EXPECT_EQ(s.modal.kind, ModalKind::QueryText);
    EXPECT_EQ(s.modal.text, "select 6");
    applyAction(s, Action::Back, &snap, 5);
    EXPECT_EQ(s.modal.kind, ModalKind::None);
    applyAction(s, Action::Help, &snap, 5);
    EXPECT_EQ(s.modal.kind, ModalKind::Help);
    // The help box is still open when this key arrives, so an open box must not swallow Quit.
    EXPECT_TRUE(applyAction(s, Action::Quit, &snap, 5).quit);
    EXPECT_TRUE(applyAction(s, Action::Suspend, &snap, 5).suspend);
    EXPECT_TRUE(applyAction(s, Action::SampleNow, &snap, 5).sampleNow);
}

TEST(LiveState, SortFilterAndMinimumChangeTheOrderOnTheSessionsTabOnly) {
    ViewState s;
    EXPECT_TRUE(applyAction(s, Action::NextSort, nullptr, 5).orderChanged);
    EXPECT_EQ(s.order.key, SortKey::Pid);
    EXPECT_TRUE(applyAction(s, Action::ReverseSort, nullptr, 5).orderChanged);
    EXPECT_TRUE(s.order.reversed);
    applyAction(s, Action::NextMinimum, nullptr, 5);
    // The minimum steps through set values, and the first press from the default gives one second.
    EXPECT_EQ(s.order.minimumSeconds, 1);
    EXPECT_TRUE(applyAction(s, Action::ToggleProcesses, nullptr, 5).orderChanged);
    EXPECT_TRUE(s.order.hideProcesses);
    applyAction(s, Action::ToggleProcesses, nullptr, 5);
    EXPECT_FALSE(s.order.hideProcesses);
    applyAction(s, Action::EditFilter, nullptr, 5);
    EXPECT_EQ(s.modal.kind, ModalKind::Filter);
    // With the press at the start of the test this makes kSortKeyCount presses in all, one full
    // round, so the key is back at its starting value. The filter box is still open meanwhile and
    // does not block the action.
    for (int i = 0; i < kSortKeyCount - 1; ++i) applyAction(s, Action::NextSort, nullptr, 5);
    EXPECT_EQ(s.order.key, SortKey::Duration);  // round again
    s.modal = Modal{};
    s.tab = LiveTab::Disk;
    // Away from the sessions tab these keys must leave the order itself alone as well as the flag,
    // which the two checks below confirm.
    EXPECT_FALSE(applyAction(s, Action::NextSort, nullptr, 5).orderChanged);
    EXPECT_FALSE(applyAction(s, Action::ToggleProcesses, nullptr, 5).orderChanged);
    EXPECT_EQ(s.order.key, SortKey::Duration);
    EXPECT_FALSE(s.order.hideProcesses);
}

}  // namespace
}  // namespace quillmoor::live::screen

namespace quillmoor::live::screen {
namespace {

using namespace std::chrono_literals;

TEST(LiveState, TheRequestCarriesTheBackendAsSampledSoThatOnlyItIsSignalled) {
    auto snap = withPids({41});
    snap.backends[0].startedMicros = 1700000000123456;
    snap.backends[0].userId = 16384;
    ViewState s;
    followSnapshot(s, snap, 5);
    applyAction(s, Action::AskTerminate, &snap, 5);
    // A later sample where the pid names another backend does not change the question's subject.
    auto later = withPids({41});
    // A server can reuse a pid, so the start time is what tells the two backends apart. The
    // request must hold the values stored when the question was asked, although Yes is given this
    // later snapshot.
    later.backends[0].startedMicros = 1700000099000000;
    const Effects yes = applyAction(s, Action::Yes, &later, 5);
    ASSERT_TRUE(yes.request);
    EXPECT_EQ(*yes.request, (BackendRequest{BackendRequestKind::Terminate, 41, "u41", 1700000000123456,
                                            std::int64_t{16384}}));
}

TEST(LiveState, CancelOnAnIdleSessionSaysItRunsNoQueryAndThatTerminatingReleasesItsLocks) {
    struct Case {
        const char* state;
        bool asks;
    };
    // The three idle states are refused because there is no query to cancel. An empty state is not
    // treated as idle, so the question is still asked.
    for (const Case& c : std::vector<Case>{{"idle in transaction", false},
                                           {"idle in transaction (aborted)", false},
                                           {"idle", false},
                                           {"active", true},
                                           {"", true}}) {
        SCOPED_TRACE(c.state);
        auto snap = withPids({7});
        snap.backends[0].state = c.state;
        ViewState s;
        followSnapshot(s, snap, 5);
        const Effects e = applyAction(s, Action::AskCancel, &snap, 5);
        EXPECT_FALSE(e.request);
        // Comparing the two booleans checks both directions: the box opens when expected and stays
        // closed otherwise.
        EXPECT_EQ(s.modal.kind == ModalKind::ConfirmCancel, c.asks);
        if (!c.asks) {
            EXPECT_EQ(s.status, "pid 7 has no running query; terminating it (K) releases its locks");
            // Terminating is still offered.
            applyAction(s, Action::AskTerminate, &snap, 5);
            EXPECT_EQ(s.modal.kind, ModalKind::ConfirmTerminate);
        }
    }
}

TEST(LiveState, AShortenedTextIsFetchedWholeWhenItsBoxOpens) {
    auto snap = withPids({9, 10});
    snap.backends[0].queryShortened = true;
    snap.backends[0].startedMicros = 5;
    ViewState s;
    followSnapshot(s, snap, 5);
    // Opening the box sends the request at once, without a yes, because reading a text changes
    // nothing on the server. Until the reply comes, the box shows the start that was sampled.
    const Effects opened = applyAction(s, Action::ShowQuery, &snap, 5);
    ASSERT_TRUE(opened.request);
    EXPECT_EQ(*opened.request,
              (BackendRequest{BackendRequestKind::QueryText, 9, "u9", std::int64_t{5}, std::nullopt}));
    EXPECT_TRUE(s.modal.fetching);
    EXPECT_FALSE(s.modal.cut);
    takeQueryText(s, *opened.request, std::optional<std::string>("select 9 and the rest"));
    EXPECT_EQ(s.modal.text, "select 9 and the rest");
    EXPECT_FALSE(s.modal.fetching);

    // A reply for a box that has been closed, or for another backend, changes nothing.
    applyAction(s, Action::Back, &snap, 5);
    takeQueryText(s, *opened.request, std::optional<std::string>("late"));
    EXPECT_EQ(s.modal.kind, ModalKind::None);
    applyAction(s, Action::ShowQuery, &snap, 5);
    BackendRequest other = *opened.request;
    // The pid is the same and the start time differs by one microsecond, 6 against 5. That is
    // enough for the reply to count as another backend's and be ignored.
    other.startedMicros = 6;
    takeQueryText(s, other, std::optional<std::string>("another backend's"));
    EXPECT_EQ(s.modal.text, "select 9");
    // The session ended meanwhile: the start stays, and the status says why.
    takeQueryText(s, *opened.request, std::nullopt);
    EXPECT_EQ(s.modal.text, "select 9");
    EXPECT_NE(s.status.find("the session has gone"), std::string::npos);

    // A text the sample holds whole is kept; only the session's locks are asked for.
    applyAction(s, Action::Back, &snap, 5);
    applyAction(s, Action::Down, &snap, 5);
    const auto whole = applyAction(s, Action::ShowQuery, &snap, 5);
    // A request still goes out for a complete text because the session's locks come back with the
    // same reply. The text in that reply is the one already shown, so only the locks change.
    ASSERT_TRUE(whole.request);
    EXPECT_FALSE(s.modal.shortened);
    const std::string kept = s.modal.text;
    takeQueryText(s, *whole.request, kept, std::optional<std::string>("  holds  AccessShareLock public.t\n"));
    EXPECT_EQ(s.modal.text, kept);
    EXPECT_EQ(s.modal.locks, "  holds  AccessShareLock public.t\n");
    EXPECT_FALSE(s.modal.fetching);
}

TEST(LiveState, AConfirmationFadesAfterSomeSecondsAndARefusalStaysLonger) {
    // A fresh state's statusSince is the clock's epoch. Starting 1000 seconds later, beyond both
    // lifetimes, means a message that was not stamped with its own time would look expired at
    // once.
    const auto t0 = std::chrono::steady_clock::time_point{} + 1000s;
    for (bool error : {false, true}) {
        SCOPED_TRACE(error);
        const auto lifetime = error ? kErrorStatusLifetime : kStatusLifetime;
        ViewState s;
        setStatus(s, "said", error);
        // setStatus takes no time, so a message's age counts from the first ageStatus call after
        // it. Without this call the next one would set the start instead of measuring the age.
        ageStatus(s, t0);
        ageStatus(s, t0 + lifetime - 1s);
        EXPECT_EQ(s.status, "said");
        // A new message starts its own time.
        setStatus(s, "said again", error);
        // For a confirmation of 5 seconds the new message is stamped at second 4, is 2 seconds old
        // at second 6 and is gone at second 10, when its age is 6. Had it kept the first message's
        // stamp, it would have vanished at second 6.
        ageStatus(s, t0 + lifetime - 1s);
        ageStatus(s, t0 + lifetime + 1s);
        EXPECT_EQ(s.status, "said again");
        ageStatus(s, t0 + 2 * lifetime);
        EXPECT_EQ(s.status, "");
    }
    EXPECT_LT(kStatusLifetime, kErrorStatusLifetime);
}

TEST(LiveState, TheDetailsNameAProcesssKindItsLeaderAndWhereItsClientIs) {
    monitor::Backend session;
    session.pid = 4243;
    session.client = "::1";
    session.clientPort = 40100;
    monitor::Snapshot snap;
    // The worker's leader is in the snapshot too, as the details are built from one backend
    // together with the sample around it.
    snap.backends = {session};
    monitor::Backend worker;
    worker.pid = 5001;
    worker.backendType = "parallel worker";
    worker.leaderPid = session.pid;
    snap.backends.push_back(worker);
    const std::string w = sessionDetails(worker, snap);
    EXPECT_NE(w.find("pid 5001  parallel worker of 4243\n"), std::string::npos) << w;
    // A process without a client address gets a dash, so the line is present for each kind of
    // process.
    EXPECT_NE(w.find("client -\n"), std::string::npos) << w;
    const std::string s = sessionDetails(session, snap);
    // This session has no backendType set, and the details then call it a client backend.
    EXPECT_NE(s.find("pid 4243  client backend\n"), std::string::npos) << s;
    // An IPv6 address contains colons itself, so it is bracketed to keep the port readable.
    EXPECT_NE(s.find("client [::1]:40100\n"), std::string::npos) << s;
}

}  // namespace
}  // namespace quillmoor::live::screen

namespace quillmoor::live::screen {
namespace {

monitor::Snapshot sessionsOf(std::vector<std::tuple<std::int64_t, std::string, std::string>> rows) {
    monitor::Snapshot s;
    for (const auto& [pid, user, state] : rows) {
        monitor::Backend b;
        b.pid = pid;
        b.user = user;
        b.state = state;
        // The start time is derived from the pid, 2000 for pid 2, so each row has its own and a
        // request built from the wrong row fails the comparison. The user id is the same for all
        // rows.
        b.startedMicros = pid * 1000;
        b.userId = 10;
        s.backends.push_back(b);
    }
    return s;
}

std::vector<std::int64_t> markedPids(const ViewState& s) {
    std::vector<std::int64_t> pids;
    // The order of marking is kept, so the comparisons below also check the order in which a yes
    // would act.
    for (const auto& m : s.marks) pids.push_back(m.pid);
    return pids;
}

TEST(LiveState, SpaceMarksTheSelectedSessionAndMovesDownAndAgainUnmarks) {
    const auto snap = sessionsOf({{1, "a", "active"}, {2, "b", "active"}, {3, "b", "active"}});
    ViewState s;
    followSnapshot(s, snap, 5);
    applyAction(s, Action::ToggleMark, &snap, 5);
    EXPECT_EQ(s.selected, 1u);
    applyAction(s, Action::ToggleMark, &snap, 5);
    applyAction(s, Action::ToggleMark, &snap, 5);  // the last row: marked, the selection stays
    EXPECT_EQ(s.selected, 2u);
    EXPECT_EQ(markedPids(s), (std::vector<std::int64_t>{1, 2, 3}));
    applyAction(s, Action::Up, &snap, 5);
    // Up led back to row 1, whose pid 2 is already marked, so this press removes it and leaves 1
    // and 3 in their order.
    applyAction(s, Action::ToggleMark, &snap, 5);
    EXPECT_EQ(markedPids(s), (std::vector<std::int64_t>{1, 3}));
    // Marks are only for the tabs that list sessions.
    s.tab = LiveTab::Disk;
    applyAction(s, Action::ToggleMark, &snap, 5);
    EXPECT_EQ(markedPids(s), (std::vector<std::int64_t>{1, 3}));
    // Clearing works on the Disk tab too, although marking does not.
    applyAction(s, Action::ClearMarks, &snap, 5);
    EXPECT_TRUE(s.marks.empty());
    EXPECT_EQ(s.status, "marks cleared");
    // Emptying the status first makes sure that any message from the next call would be noticed.
    s.status.clear();
    applyAction(s, Action::ClearMarks, &snap, 5);
    EXPECT_EQ(s.status, "");  // nothing to clear, nothing said
}

TEST(LiveState, WithSessionsMarkedCAndKAskOnceAndYesActsOnEachOfThem) {
    const auto snap =
        sessionsOf({{1, "alice", "active"}, {2, "bob", "idle in transaction"}, {3, "bob", "active"}});
    // Pid 2 is idle in a transaction and has no query to cancel, so a cancel acts on 1 and 3 and
    // counts one left out. A terminate takes all three.
    struct Case {
        Action ask;
        ModalKind modal;
        BackendRequestKind kind;
        std::vector<std::int64_t> acted;
        std::size_t leftOut;
        std::string doing;
    };
    const Case cases[] = {
        {Action::AskCancel,
         ModalKind::ConfirmCancel,
         BackendRequestKind::Cancel,
         {1, 3},
         1,
         "cancelling 2 marked sessions..."},
        {Action::AskTerminate,
         ModalKind::ConfirmTerminate,
         BackendRequestKind::Terminate,
         {1, 2, 3},
         0,
         "terminating 3 marked sessions..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ask));
        ViewState s;
        followSnapshot(s, snap, 5);
        // Each press marks a row and moves down, so three presses from the top mark all three
        // sessions.
        for (int i = 0; i < 3; ++i) applyAction(s, Action::ToggleMark, &snap, 5);
        applyAction(s, Action::Home, &snap, 5);  // the selection plays no part
        EXPECT_FALSE(applyAction(s, c.ask, &snap, 5).request);
        EXPECT_EQ(s.modal.kind, c.modal);
        EXPECT_EQ(s.modal.marked.size(), c.acted.size());
        EXPECT_EQ(s.modal.leftOut, c.leftOut);
        // No leaves the marks for another try.
        applyAction(s, Action::No, &snap, 5);
        EXPECT_EQ(s.status, "nothing done to the marked sessions");
        EXPECT_EQ(s.marks.size(), 3u);

        applyAction(s, c.ask, &snap, 5);
        const Effects yes = applyAction(s, Action::Yes, &snap, 5);
        // Requests for several marked sessions come back in the marked list and the single request
        // stays empty, so a caller has to look at both.
        EXPECT_FALSE(yes.request);
        std::vector<BackendRequest> expected;
        for (auto pid : c.acted) {
            // The pids are 1 to 3 in row order, so the row of a pid is pid - 1. A fixture with
            // other pids would break this lookup.
            const auto& b = snap.backends[static_cast<std::size_t>(pid - 1)];
            expected.push_back(BackendRequest{c.kind, pid, b.user, b.startedMicros, b.userId, true});
        }
        EXPECT_EQ(yes.marked, expected);
        EXPECT_EQ(s.status, c.doing);
        // A yes uses up the marks, unlike the No above, so the next question does not reach the
        // same sessions again.
        EXPECT_TRUE(s.marks.empty());
        EXPECT_EQ(s.modal.kind, ModalKind::None);
    }
}

TEST(LiveState, OneMarkedSessionIsAskedAboutAsOneAndIdleOnesAreNotCancelled) {
    const auto snap =
        sessionsOf({{1, "alice", "active"}, {2, "bob", "idle"}, {3, "bob", "idle in transaction"}});
    ViewState s;
    followSnapshot(s, snap, 5);
    applyAction(s, Action::ToggleMark, &snap, 5);  // marks 1, selects 2
    applyAction(s, Action::AskTerminate, &snap, 5);
    // The one marked, not the one selected, with the question of a single session.
    EXPECT_EQ(s.modal.kind, ModalKind::ConfirmTerminate);
    EXPECT_EQ(s.modal.pid, 1);
    EXPECT_TRUE(s.modal.marked.empty());
    const Effects yes = applyAction(s, Action::Yes, &snap, 5);
    ASSERT_TRUE(yes.request);
    // A single marked session takes the path of an ordinary question: the request is in the single
    // field and its marked flag stays false.
    EXPECT_EQ(*yes.request, (BackendRequest{BackendRequestKind::Terminate, 1, "alice", 1000, 10}));
    EXPECT_EQ(s.status, "terminating pid 1...");
    EXPECT_TRUE(s.marks.empty());

    // Only idle sessions marked: a cancel has nothing to act on, and says what would.
    applyAction(s, Action::ToggleMark, &snap, 5);
    // The selection has moved on to pid 3, yet the refusal names pid 2, because a mark takes
    // precedence over the selection.
    applyAction(s, Action::AskCancel, &snap, 5);
    EXPECT_EQ(s.modal.kind, ModalKind::None);
    EXPECT_EQ(s.status, "pid 2 has no running query; terminating it (K) releases its locks");
    // This adds pid 3 to the marks, and with two idle sessions the refusal switches to its plural
    // wording.
    applyAction(s, Action::ToggleMark, &snap, 5);
    applyAction(s, Action::AskCancel, &snap, 5);
    EXPECT_EQ(s.modal.kind, ModalKind::None);
    EXPECT_EQ(s.status,
              "the 2 marked sessions have no running query; terminating them (K) releases their locks");
}

TEST(LiveState, TheLockTreeMarksAndAsksAboutItsLinesSessionEvenWhenTheListHidesIt) {
    // The list is filtered down to pid 1; the tree is drawn from the whole sample.
    const auto all = sessionsOf({{1, "alice", "active"}, {2, "bob", "active"}});
    const auto listed = sessionsOf({{1, "alice", "active"}});
    TabRows rows;
    // The lines point into all.backends, so that snapshot must outlive rows and its vector must
    // not grow meanwhile. The last line has no backend and stands for a session the sample does
    // not hold.
    rows.lockTree = {{2, "bob", &all.backends[1]}, {1, "alice", &all.backends[0]}, {9, ""}};
    ViewState s;
    s.tab = LiveTab::Locks;
    applyAction(s, Action::AskTerminate, &listed, 5, rows);
    EXPECT_EQ(s.modal.pid, 2);
    // The start time 2000 can only have come through the line's pointer, since the listed snapshot
    // has no row for pid 2.
    EXPECT_EQ(s.modal.startedMicros, std::optional<std::int64_t>(2000));
    s.modal = Modal{};
    applyAction(s, Action::ToggleMark, &listed, 5, rows);
    EXPECT_EQ(s.lockSelected, 1u);
    EXPECT_EQ(markedPids(s), (std::vector<std::int64_t>{2}));
    // A line without a row in the sample cannot be marked.
    applyAction(s, Action::End, &listed, 5, rows);
    applyAction(s, Action::ToggleMark, &listed, 5, rows);
    EXPECT_EQ(markedPids(s), (std::vector<std::int64_t>{2}));
    EXPECT_TRUE(s.statusIsError);
    // The marks are the same on both tabs: the sessions tab asks about the one marked in the tree.
    s.tab = LiveTab::Sessions;
    applyAction(s, Action::AskCancel, &listed, 5, rows);
    // Pid 2 is absent from the listed snapshot, so the question has to be built from the mark
    // itself. Looking it up in the list would find nothing, and using the selection would ask
    // about pid 1.
    EXPECT_EQ(s.modal.pid, 2);
}

}  // namespace
}  // namespace quillmoor::live::screen
