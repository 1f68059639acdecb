// The live view of `quillmoor load` end to end: the built binary with DASHBOARD=live on a real
// pseudo-terminal and under tmux, watching the fixture's server (or a throwaway one of its own
// for the tests that stop it) while these tests make sessions, locks and hostile query texts.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "cluster_facts.hpp"
#include "platform/pg/connection.hpp"
#include "platform/pg/pool.hpp"
#include "process.hpp"
#include "pty.hpp"
#include "server_helpers.hpp"
#include "tmux.hpp"
#include "view_screen.hpp"

namespace quillmoor::testing {
namespace {

namespace fs = std::filesystem;
namespace pg = platform::pg;
using Clock = std::chrono::steady_clock;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kViewer = "qm_live";  // pg_monitor and pg_signal_backend
const std::string kViewerPassword = "live-pw";
const std::string kRoleA = "qm_live_a";
const std::string kRoleB = "qm_live_b";
// Roles only the test of the per-user counts uses, so that tests beside it change no count.
const std::string kCountedA = "qm_live_c";
const std::string kCountedB = "qm_live_d";
const std::string kRolePassword = "role-pw";

// The roles and the table the tests lock, made once for every test of the file; other tests on
// the same server never use these roles, so their counts are exact.
void prepareServer() {
    static bool done = false;
    if (done) return;
    // Test processes run side by side: one of them at a time makes what is missing.
    cell(admin(), "select pg_advisory_lock(7110)");
    const std::string roles =
        "do $$ begin "
        "if not exists (select from pg_roles where rolname = '" +
        kViewer +
        "') then "
        "create role " +
        kViewer + " login password '" + kViewerPassword +
        "' in role pg_monitor, pg_signal_backend; "
        "end if; "
        "end $$";
    cell(admin(), roles);
    for (const auto& role : {kRoleA, kRoleB, kCountedA, kCountedB})
        if (cell(admin(), "select count(*) from pg_roles where rolname = '" + role + "'") == "0")
            cell(admin(), "create role " + role + " login password '" + kRolePassword + "'");
    // The locks are taken in a database of their own: sizes of the viewer's own database's tables
    // must not wait for them.
    if (cell(admin(), "select count(*) from pg_database where datname = 'qm_live_locks'") == "0")
        cell(admin(), "create database qm_live_locks");
    auto locks = connect("host='" + socketDir() + "' port=5432 user=postgres dbname=qm_live_locks");
    // Made once: a later test process touching them would queue behind the locks that the tests
    // running beside it hold, and show up among their waiters.
    for (const char* table : {"live_lock", "live_lock_counted", "live_lock_tree", "live_lock_detail"}) {
        if (cell(locks, std::string("select count(*) from pg_class where relname = '") + table + "'") != "0")
            continue;
        cell(locks, std::string("create table ") + table + "(id int)");
        cell(locks, std::string("grant all on ") + table + " to public");
    }
    auto main = connect("host='" + socketDir() + "' port=5432 user=postgres dbname=qm_main");
    cell(main, "create table if not exists live_sized as select generate_series(1, 5000) as id");
    cell(main, "analyze live_sized");
    if (cell(admin(), "select count(*) from pg_database where datname = 'qm_live_ascii'") == "0") {
        cell(admin(),
             "create database qm_live_ascii encoding 'SQL_ASCII' lc_collate 'C' lc_ctype 'C' template "
             "template0");
        // Made the largest, so that it is among the rows the disk tab shows at 80x24 whatever the
        // sizes of a new cluster's databases in this server version.
        auto ascii = connect("host='" + socketDir() + "' port=5432 user=postgres dbname=qm_live_ascii");
        cell(ascii, "create table ballast as select generate_series(1, 100000) as id; select 1");
    }
    if (cell(admin(), "select count(*) from pg_database where datname = 'qm_live_latin1'") == "0")
        cell(admin(),
             "create database qm_live_latin1 encoding 'LATIN1' lc_collate 'C' lc_ctype 'C' template "
             "template0");
    cell(admin(), "select pg_advisory_unlock(7110)");
    done = true;
}

// A session of one of the test's roles, in the database the locks are taken in unless told.
class Session : public ServerSession {
public:
    explicit Session(const std::string& role, const std::string& db = "qm_live_locks",
                     const std::string& extra = "")
        : ServerSession(connInfo(role, kRolePassword, db) + extra) {}
};

// A home with one profile for the viewer role.
class Home {
public:
    explicit Home(const std::string& profile) {
        fs::create_directories(dir_.path() + "/.quillmoor/hosts");
        writeFile(dir_.path() + "/.quillmoor/hosts/watched", profile);
    }
    std::map<std::string, std::string> env(const std::string& lang = "C.UTF-8") const {
        auto e = baseEnv(dir_.path());
        e["DASHBOARD"] = "live";
        e["LANG"] = lang;
        return e;
    }
    // The log's lines from "level=" on.
    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        const std::string text = fileText(dir_.path() + "/.quillmoor/logs/log");
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(start, end - start);
            const auto level = line.find("level=");
            lines.push_back(level == std::string::npos ? line : line.substr(level));
            start = end + 1;
        }
        return lines;
    }
    const std::string& path() const { return dir_.path(); }

private:
    TempDir dir_;
};

std::string viewerProfile() { return profileJson(socketDir(), "qm_main", kViewer, kViewerPassword); }

// `quillmoor load` under tmux with the live view open on the watched profile.
std::unique_ptr<TmuxSession> openView(const Home& home, int cols = 80, int rows = 24,
                                      const std::string& ready = "identification",
                                      const std::map<std::string, std::string>& env = {}) {
    TmuxSpec launch;
    launch.args = {"load"};
    launch.env = home.env();
    for (const auto& [name, value] : env) launch.env[name] = value;
    launch.cols = cols;
    launch.rows = rows;
    auto tmux = std::make_unique<TmuxSession>(launch);
    if (!tmux->waitForText("menu exits in")) throw std::runtime_error("no chooser: " + tmux->capture());
    tmux->sendKeys({"Enter"});
    if (!tmux->waitForText(ready, 8000)) throw std::runtime_error("no live view: " + tmux->capture());
    return tmux;
}

// Moves the selection onto `pid` and answers the question `key` asks with `answer`. The
// question to terminate, which every row can be asked, names the pid: that is how the row is
// found. Each key is sent only once the screen shows the last one done: a question still shown
// from the row before would otherwise be read as this row's, and this row never looked at.
bool askAbout(TmuxSession& tmux, const std::string& key, std::int64_t pid, const std::string& answer) {
    const std::string named = "pid " + std::to_string(pid) + " (user";
    const std::regex asked("pid ([0-9]+) \\(user");
    auto questionShown = [](const std::string& s) { return s.find("y / n") != std::string::npos; };
    auto ask = [&](const std::string& k) {
        tmux.sendKeys({k});
        std::string screen;
        const bool shown = waitScreen(
            tmux,
            [&](const std::string& s) {
                screen = s;
                return questionShown(s);
            },
            5000);
        return shown ? screen : std::string();
    };
    auto dismiss = [&] {
        tmux.sendKeys({"n"});
        return waitScreen(
            tmux, [&](const std::string& s) { return !questionShown(s); }, 5000);
    };
    tmux.sendKeys({"Home"});
    std::string previous;
    // Rows come and go as the tests beside this one run: a pass that ends on the last row
    // without the pid starts again from the top.
    for (int step = 0; step < 200; ++step) {
        const std::string screen = ask("K");
        if (screen.empty()) return false;
        if (screen.find(named) != std::string::npos) {
            if (key == "K") {
                tmux.sendKeys({answer});
                return true;
            }
            if (!dismiss()) return false;
            const std::string other = ask(key);
            if (other.empty()) return false;
            // The rows may have moved under the selection since the question to terminate.
            if (other.find(named) != std::string::npos) {
                tmux.sendKeys({answer});
                return true;
            }
            if (!dismiss()) return false;
            tmux.sendKeys({"Home"});
            previous.clear();
            continue;
        }
        std::smatch m;
        const std::string row = std::regex_search(screen, m, asked) ? m[1].str() : "";
        if (!dismiss()) return false;
        tmux.sendKeys({row == previous ? "Home" : "Down"});
        previous = row == previous ? "" : row;
    }
    return false;
}

class LiveView : public ::testing::Test {
protected:
    void SetUp() override { prepareServer(); }
};

TEST_F(LiveView, SessionsOfTwoRolesShowWithTheirCountsStatesAndTheBlockersPid) {
    Session idleInTx(kCountedA), holder(kCountedA), waiter(kCountedB), sleeper(kCountedB), idle(kCountedB);
    idleInTx.run("begin");
    idleInTx.run("select 1");
    holder.run("begin");
    holder.run("lock table live_lock_counted in access exclusive mode");
    waiter.start("select count(*) from live_lock_counted");
    sleeper.start("select pg_sleep(60)");
    ASSERT_TRUE(serverShows(waiter.pid(), "wait_event_type = 'Lock'"));
    ASSERT_TRUE(serverShows(sleeper.pid(), "state = 'active'"));

    Home home(viewerProfile());
    // Room for the sessions of tests running alongside.
    auto tmux = openView(home, 100, 40);
    const auto blocked = std::to_string(holder.pid());
    ASSERT_TRUE(waitScreen(*tmux, [&](const std::string& s) {
        return std::regex_search(s, std::regex(kCountedA + " +2 t2 ")) &&
               std::regex_search(s, std::regex(kCountedB + " +3 a1 i1 w1 ")) &&
               rowOf(s, waiter.pid()).find(blocked) != std::string::npos;
    })) << tmux->capture();
    const std::string screen = tmux->capture();
    EXPECT_THAT(rowOf(screen, idleInTx.pid()), HasSubstr("idle tx"));
    EXPECT_THAT(rowOf(screen, sleeper.pid()), HasSubstr("active"));
    EXPECT_THAT(rowOf(screen, waiter.pid()), HasSubstr("Lock:"));
    EXPECT_EQ(rowOf(screen, idle.pid()), "");  // idle sessions count but are not listed
    tmux->sendKeys({"q"});
    EXPECT_EQ(tmux->waitExit(), 0);
}

TEST_F(LiveView, CancelAndTerminateHappenOnlyAfterYes) {
    Session holder(kRoleA), waiter(kRoleB), second(kRoleB);
    holder.run("begin");
    holder.run("lock table live_lock in access exclusive mode");
    waiter.start("select count(*) from live_lock");
    ASSERT_TRUE(serverShows(waiter.pid(), "wait_event_type = 'Lock'"));
    Home home(viewerProfile());
    auto tmux = openView(home, 100, 40);
    ASSERT_TRUE(waitScreen(*tmux, [&](const std::string& s) { return !rowOf(s, waiter.pid()).empty(); }))
        << tmux->capture();
    const std::string pid = std::to_string(waiter.pid());

    ASSERT_TRUE(askAbout(*tmux, "c", waiter.pid(), "n")) << tmux->capture();
    ASSERT_TRUE(tmux->waitForText("nothing done to pid " + pid)) << tmux->capture();
    EXPECT_TRUE(serverShows(waiter.pid(), "wait_event_type = 'Lock'", 500));
    EXPECT_FALSE(waiter.finished());

    ASSERT_TRUE(askAbout(*tmux, "c", waiter.pid(), "y")) << tmux->capture();
    const auto cancelled = waiter.outcome();
    ASSERT_TRUE(cancelled) << tmux->capture();
    EXPECT_THAT(*cancelled, HasSubstr("canceling statement due to user request"));
    EXPECT_TRUE(tmux->waitForText("pid " + pid + " (" + kRoleB + "): query cancelled")) << tmux->capture();

    second.start("select count(*) from live_lock");
    ASSERT_TRUE(serverShows(second.pid(), "wait_event_type = 'Lock'"));
    const std::string secondPid = std::to_string(second.pid());
    ASSERT_TRUE(waitScreen(*tmux, [&](const std::string& s) { return !rowOf(s, second.pid()).empty(); }))
        << tmux->capture();
    ASSERT_TRUE(askAbout(*tmux, "K", second.pid(), "n")) << tmux->capture();
    ASSERT_TRUE(tmux->waitForText("nothing done to pid " + secondPid)) << tmux->capture();
    EXPECT_FALSE(second.finished());
    ASSERT_TRUE(askAbout(*tmux, "K", second.pid(), "y")) << tmux->capture();
    const auto terminated = second.outcome();
    ASSERT_TRUE(terminated) << tmux->capture();
    EXPECT_NE(*terminated, "");  // the client's words for a lost connection vary
    EXPECT_EQ(cell(admin(), "select count(*) from pg_stat_activity where pid = " + secondPid), "0");
    EXPECT_TRUE(tmux->waitForText("pid " + secondPid + " (" + kRoleB + "): backend terminated"))
        << tmux->capture();

    tmux->sendKeys({"q"});
    EXPECT_EQ(tmux->waitExit(), 0);
    const auto lines = home.logLines();
    EXPECT_THAT(lines, ::testing::Contains("level=info msg=\"live view cancelled a query\" host=" +
                                           socketDir() + " outcome=done pid=" + pid + " user=" + kRoleB));
    EXPECT_THAT(lines,
                ::testing::Contains("level=info msg=\"live view terminated a backend\" host=" + socketDir() +
                                    " outcome=done pid=" + secondPid + " user=" + kRoleB));
}

TEST_F(LiveView, TwoMarkedSessionsAreCancelledWithOneAnswerAndEachOutcomeIsReportedAndLogged) {
    Session first(kRoleA), second(kRoleB);
    // A text only these two run, for the filter to keep them alone in the list.
    const std::string sleep = "select pg_sleep(60) /* qm_marked_pair */";
    first.start(sleep);
    second.start(sleep);
    ASSERT_TRUE(serverShows(first.pid(), "state = 'active'"));
    ASSERT_TRUE(serverShows(second.pid(), "state = 'active'"));
    Home home(viewerProfile());
    auto tmux = openView(home, 120, 40);
    tmux->sendKeys({"/"});
    tmux->sendKeys({"qm_marked_pair"});
    tmux->sendKeys({"Enter"});
    ASSERT_TRUE(waitScreen(*tmux, [&](const std::string& s) {
        return s.find("filter \"qm_marked_pair\"") != std::string::npos && !rowOf(s, first.pid()).empty() &&
               !rowOf(s, second.pid()).empty();
    })) << tmux->capture();
    const std::string a = std::to_string(first.pid()), b = std::to_string(second.pid());
    tmux->sendKeys({"Home"});
    tmux->sendKeys({"Space"});
    tmux->sendKeys({"Space"});
    ASSERT_TRUE(waitScreen(*tmux, [&](const std::string& s) {
        return s.find("2 marked") != std::string::npos && s.find("\u2713" + a + " ") != std::string::npos &&
               s.find("\u2713" + b + " ") != std::string::npos;
    })) << tmux->capture();
    tmux->sendKeys({"c"});
    ASSERT_TRUE(waitScreen(*tmux, [&](const std::string& s) {
        return s.find("Cancel the queries of 2 marked sessions (users ") != std::string::npos &&
               s.find("y / n") != std::string::npos;
    })) << tmux->capture();
    EXPECT_THAT(tmux->capture(), HasSubstr(kRoleA));
    EXPECT_FALSE(first.finished());
    tmux->sendKeys({"y"});

    for (Session* s : {&first, &second}) {
        const auto cancelled = s->outcome();
        ASSERT_TRUE(cancelled) << tmux->capture();
        EXPECT_THAT(*cancelled, HasSubstr("canceling statement due to user request"));
    }
    ASSERT_TRUE(tmux->waitForText("cancelled 2 queries: ")) << tmux->capture();
    const std::string screen = tmux->capture();
    EXPECT_THAT(screen, HasSubstr("pid " + a + " (" + kRoleA + ")"));
    EXPECT_THAT(screen, HasSubstr("pid " + b + " (" + kRoleB + ")"));
    EXPECT_THAT(screen, Not(HasSubstr("marked:")));  // acted on: the marks are gone
    tmux->sendKeys({"q"});
    EXPECT_EQ(tmux->waitExit(), 0);
    const auto lines = home.logLines();
    for (const auto& [pid, role] : {std::pair{a, kRoleA}, std::pair{b, kRoleB}})
        EXPECT_THAT(lines, ::testing::Contains("level=info msg=\"live view cancelled a query\" host=" +
                                               socketDir() + " outcome=done pid=" + pid + " user=" + role));
}

TEST_F(LiveView, AnIdleBlockerHasARowThatCancelExplainsAndTerminateEnds) {
    // The holder's session lock outlives its statement: it blocks while idle.
    Session holder(kRoleA), waiter(kRoleB);
    holder.run("select pg_advisory_lock(71101)::text");
    waiter.start("select pg_advisory_lock(71101)");
    ASSERT_TRUE(serverShows(waiter.pid(), "wait_event_type = 'Lock'"));
    ASSERT_TRUE(serverShows(holder.pid(), "state = 'idle'"));
    Home home(viewerProfile());
    auto tmux = openView(home, 100, 40);
    ASSERT_TRUE(waitScreen(*tmux, [&](const std::string& s) {
        return rowOf(s, holder.pid()).find("idle") != std::string::npos &&
               rowOf(s, waiter.pid()).find(std::to_string(holder.pid())) != std::string::npos;
    })) << tmux->capture();

    // Cancel has nothing to act on there, and says what would.
    ASSERT_TRUE(askAbout(*tmux, "K", holder.pid(), "n")) << tmux->capture();
    tmux->sendKeys({"c"});
    ASSERT_TRUE(tmux->waitForText("pid " + std::to_string(holder.pid()) +
                                  " has no running query; terminating it (K) releases its locks"))
        << tmux->capture();
    EXPECT_FALSE(waiter.finished());

    ASSERT_TRUE(askAbout(*tmux, "K", holder.pid(), "y")) << tmux->capture();
    const auto freed = waiter.outcome();
    ASSERT_TRUE(freed) << tmux->capture();
    EXPECT_EQ(*freed, "");
    EXPECT_TRUE(
        tmux->waitForText("pid " + std::to_string(holder.pid()) + " (" + kRoleA + "): backend terminated"))
        << tmux->capture();
    tmux->sendKeys({"q"});
    EXPECT_EQ(tmux->waitExit(), 0);
}

TEST_F(LiveView, ThePileUpReadsAsATreeTheHeadCanBeTerminatedThereAndTheOtherTabsShowTheirFigures) {
    Session holder(kRoleA), first(kRoleB), second(kRoleB), third(kRoleB);
    holder.run("begin");
    holder.run("lock table live_lock_tree in access exclusive mode");
    for (Session* waiter : {&first, &second, &third}) waiter->start("select count(*) from live_lock_tree");
    for (Session* waiter : {&first, &second, &third})
        ASSERT_TRUE(serverShows(waiter->pid(), "wait_event_type = 'Lock'"));
    Home home(viewerProfile());
    auto tmux = openView(home, 100, 40);
    const std::string head = std::to_string(holder.pid());

    tmux->sendKeys({"3"});
    ASSERT_TRUE(waitScreen(*tmux, [&](const std::string& s) {
        return std::regex_search(s, std::regex("\\D" + head + " .*holds 3")) &&
               s.find("+ " + std::to_string(first.pid())) != std::string::npos &&
               s.find("+ " + std::to_string(third.pid())) != std::string::npos;
    })) << tmux->capture();
    std::cout << "100x40 lock tree capture:\n" << tmux->capture() << std::endl;

    tmux->sendKeys({"4"});
    EXPECT_TRUE(waitScreen(*tmux, [&](const std::string& s) {
        return s.find("Top statements") != std::string::npos && s.find("Lock:relation") != std::string::npos;
    })) << tmux->capture();
    tmux->sendKeys({"5"});
    EXPECT_TRUE(tmux->waitForText("no standby is connected")) << tmux->capture();

    // Back on the tree the head is the first line: terminating it lets every waiter through.
    tmux->sendKeys({"3"});
    ASSERT_TRUE(tmux->waitForText("holds 3")) << tmux->capture();
    tmux->sendKeys({"Home"});
    ASSERT_TRUE(askAbout(*tmux, "K", holder.pid(), "y")) << tmux->capture();
    for (Session* waiter : {&first, &second, &third}) {
        const auto outcome = waiter->outcome();
        ASSERT_TRUE(outcome) << tmux->capture();
        EXPECT_EQ(*outcome, "");
    }
    EXPECT_TRUE(tmux->waitForText("pid " + head + " (" + kRoleA + "): backend terminated"))
        << tmux->capture();
    // Its tree is gone (tests beside this one may hold trees of their own).
    EXPECT_TRUE(waitScreen(*tmux, [&](const std::string& s) {
        return !std::regex_search(s, std::regex("\\D" + head + " .*holds"));
    })) << tmux->capture();
    tmux->sendKeys({"q"});
    EXPECT_EQ(tmux->waitExit(), 0);
}

TEST_F(LiveView, SortedByCpuTheBusyBackendLeadsAndAFilterKeepsOnlyWhatMatches) {
    Session busy(kRoleA, "qm_live_locks", " application_name=qm-burner"), sleeper(kRoleB);
    busy.start("select count(*) from generate_series(1, 4000000000)");
    sleeper.start("select pg_sleep(60)");
    ASSERT_TRUE(serverShows(busy.pid(), "state = 'active'"));
    ASSERT_TRUE(serverShows(sleeper.pid(), "state = 'active'"));
    Home home(viewerProfile());
    auto tmux = openView(home, 120, 40);
    ASSERT_TRUE(waitScreen(*tmux, [&](const std::string& s) { return s.find("cpu%") != std::string::npos; }))
        << tmux->capture();
    // Duration, pid, user, database, application, state, then cpu.
    for (int i = 0; i < 6; ++i) tmux->sendKeys({"o"});
    ASSERT_TRUE(waitScreen(*tmux, [&](const std::string& s) {
        const auto header = s.find("   pid  cpu%");
        const auto burner = s.find(std::to_string(busy.pid()) + " ", header);
        const auto other = s.find(std::to_string(sleeper.pid()) + " ", header);
        return s.find("by cpu") != std::string::npos && header != std::string::npos &&
               burner != std::string::npos && other != std::string::npos && burner < other;
    })) << tmux->capture();
    std::cout << "120x40 sorted by cpu:\n" << tmux->capture() << std::endl;
    tmux->sendKeys({"/"});
    tmux->sendKeys({"burner"});
    tmux->sendKeys({"Enter"});
    EXPECT_TRUE(waitScreen(*tmux, [&](const std::string& s) {
        return s.find("filter \"burner\"") != std::string::npos && !rowOf(s, busy.pid()).empty() &&
               rowOf(s, sleeper.pid()).empty();
    })) << tmux->capture();
    tmux->sendKeys({"q"});
    EXPECT_EQ(tmux->waitExit(), 0);
}

TEST_F(LiveView, EnterShowsTheSessionsFieldsAndTheLocksItHolds) {
    Session holder(kRoleA, "qm_live_locks", " application_name=qm-detail");
    holder.run("begin");
    holder.run("lock table live_lock_detail in share mode");
    Home home(viewerProfile());
    auto tmux = openView(home, 120, 40);
    ASSERT_TRUE(waitScreen(*tmux, [&](const std::string& s) { return !rowOf(s, holder.pid()).empty(); }))
        << tmux->capture();
    // The filter leaves this session alone in the list, so Enter is about it.
    tmux->sendKeys({"/"});
    tmux->sendKeys({"qm-detail"});
    tmux->sendKeys({"Enter"});
    ASSERT_TRUE(waitScreen(*tmux, [&](const std::string& s) {
        return s.find("1 not idle") != std::string::npos;
    })) << tmux->capture();
    tmux->sendKeys({"Enter"});
    EXPECT_TRUE(waitScreen(*tmux, [&](const std::string& s) {
        return s.find("pid " + std::to_string(holder.pid()) + "  client backend") != std::string::npos &&
               s.find("application qm-detail") != std::string::npos &&
               s.find("holds  ShareLock relation") != std::string::npos &&
               s.find("lock table live_lock_detail in share mode") != std::string::npos;
    })) << tmux->capture();
    tmux->sendKeys({"q"});  // closes the box
    ASSERT_TRUE(tmux->waitForText("1 not idle")) << tmux->capture();
    tmux->sendKeys({"q"});
    EXPECT_EQ(tmux->waitExit(), 0);
}

TEST_F(LiveView, TheServersOwnProcessesAreRowsThatAHidesAndShowsAgain) {
    const std::int64_t checkpointer =
        std::stoll(cell(admin(), "select pid from pg_stat_activity where backend_type = 'checkpointer'"));
    Home home(viewerProfile());
    auto tmux = openView(home);
    // The filter matches a process's type: the checkpointer alone stays, whatever else runs.
    tmux->sendKeys({"/"});
    tmux->sendKeys({"checkpointer"});
    tmux->sendKeys({"Enter"});
    ASSERT_TRUE(waitScreen(*tmux, [&](const std::string& s) {
        return s.find("1 other process") != std::string::npos &&
               rowOf(s, checkpointer).find("[checkp") != std::string::npos;
    })) << tmux->capture();
    tmux->sendKeys({"a"});
    ASSERT_TRUE(waitScreen(*tmux, [&](const std::string& s) {
        return s.find("other processes hidden") != std::string::npos && rowOf(s, checkpointer).empty();
    })) << tmux->capture();
    tmux->sendKeys({"a"});
    EXPECT_TRUE(waitScreen(*tmux, [&](const std::string& s) {
        return s.find("other processes hidden") == std::string::npos && !rowOf(s, checkpointer).empty();
    })) << tmux->capture();
    tmux->sendKeys({"q"});
    EXPECT_EQ(tmux->waitExit(), 0);
}

TEST_F(LiveView, ARefusedCancelShowsTheServersMessage) {
    // A role of its own, without the right to signal others' backends.
    Session victim(kRoleB);
    victim.start("select pg_sleep(60)");
    ASSERT_TRUE(serverShows(victim.pid(), "state = 'active'"));
    Home home(profileJson(socketDir(), "qm_main", kRoleA, kRolePassword));
    auto tmux = openView(home, 100, 40);
    ASSERT_TRUE(waitScreen(*tmux, [&](const std::string& s) { return !rowOf(s, victim.pid()).empty(); }))
        << tmux->capture();
    ASSERT_TRUE(askAbout(*tmux, "c", victim.pid(), "y")) << tmux->capture();
    EXPECT_TRUE(tmux->waitForText("pid " + std::to_string(victim.pid()) + " (" + kRoleB + "): ERROR:  " +
                                  (testing::serverVersionNum() >= 160000 ? "permission denied to cancel query"
                                                                         : "must be a member of the role")))
        << tmux->capture();
    EXPECT_FALSE(victim.finished());
    tmux->sendKeys({"q"});
    EXPECT_EQ(tmux->waitExit(), 0);
    EXPECT_THAT(home.logLines(), ::testing::Contains(HasSubstr("outcome=refused")));
}

// A wrong password: the view says so, waits longer after each refusal instead of logging in
// again every refresh, counts the wait down, and tries at once on r.
TEST_F(LiveView, ARefusedLoginBacksOffWithACountdownAndRTriesAgainAtOnce) {
    Home home(profileJson(socketDir(), "qm_main", kViewer, "not-the-password"));
    auto tmux = openView(home, 200, 24, "r now");
    const std::string first = tmux->capture();
    EXPECT_THAT(first, HasSubstr("password authentication failed"));
    EXPECT_THAT(first, ::testing::AnyOf(HasSubstr("retry in 4s, r now"), HasSubstr("retry in 3s, r now")));
    tmux->sendKeys({"r"});
    EXPECT_TRUE(waitScreen(*tmux, [](const std::string& s) {
        return s.find("retry in 8s, r now") != std::string::npos ||
               s.find("retry in 7s, r now") != std::string::npos;
    })) << tmux->capture();
    tmux->sendKeys({"q"});
    EXPECT_EQ(tmux->waitExit(), 0);
}

// Text written in another database's encoding: decoded where the encoding is known, and the
// rest of the screen unharmed.
TEST_F(LiveView, AQueryOfALatin1DatabaseShowsItsAccentsAndEverythingElseStays) {
    Session latin1(kRoleB, "qm_live_latin1", " client_encoding=LATIN1");
    latin1.start("select /* caf\xe9 cr\xe8me */ pg_sleep(60)");
    ASSERT_TRUE(serverShows(latin1.pid(), "state = 'active'"));
    Home home(viewerProfile());
    auto tmux = openView(home, 120, 40);
    ASSERT_TRUE(waitScreen(*tmux, [&](const std::string& s) { return !rowOf(s, latin1.pid()).empty(); }))
        << tmux->capture();
    const std::string screen = tmux->capture();
    EXPECT_THAT(rowOf(screen, latin1.pid()), HasSubstr("select /* caf\xc3\xa9 cr\xc3\xa8me */"));
    for (const char* panel : {"identification", "Current", "Limit", "conn ["})
        EXPECT_THAT(screen, HasSubstr(panel));
    tmux->sendKeys({"q"});
    EXPECT_EQ(tmux->waitExit(), 0);
}

// A query whose text tries to set the terminal's title, clear its screen and break its
// decoding: shown as visible text, with none of it reaching the terminal as bytes.
TEST_F(LiveView, HostileQueryTextIsShownAsTextAndChangesNothingOnTheTerminal) {
    Session hostile(kRoleB, "qm_live_ascii", " client_encoding=SQL_ASCII application_name=qm-hostile");
    hostile.start("select /* \x1b]0;title\x07 \x1b[2J \xff\xfe */ pg_sleep(60)");
    ASSERT_TRUE(serverShows(hostile.pid(), "state = 'active'"));
    const std::string pid = std::to_string(hostile.pid());

    // On a pseudo-terminal: the bytes the program writes.
    Home home(viewerProfile());
    PtySpec launch;
    launch.args = {"load"};
    launch.env = home.env();
    launch.rows = 40;
    launch.cols = 120;
    PtySession pty(launch);
    ASSERT_TRUE(pty.waitFor("menu exits in")) << pty.output();
    pty.send("\r");
    ASSERT_TRUE(pty.waitFor("identification", 8000)) << pty.output();
    ASSERT_TRUE(pty.waitFor(pid, 8000)) << pty.output();
    const std::size_t mark = pty.output().size();
    // Open the full text of the hostile query: the filter leaves its row alone in the list, then
    // Enter. The bytes only say what changed on the screen, so a row is not looked for in them by
    // stepping through questions whose texts differ in a few digits.
    pty.send("/");
    pty.send("qm-hostile");
    pty.send("\r");
    ASSERT_TRUE(pty.waitFor("filter \"qm-hostile\"", 8000, mark)) << pty.output().substr(mark);
    pty.send("\x1bOH");  // Home
    const std::size_t opened = pty.output().size();
    pty.send("\r");
    ASSERT_TRUE(pty.waitFor("query of pid " + pid, 8000, opened)) << pty.output().substr(opened);
    ASSERT_TRUE(pty.waitFor("pg_sleep(60)", 8000, opened));
    pty.drain(100);
    const std::string written = pty.output().substr(mark);
    EXPECT_THAT(written, HasSubstr("\\x1b]0;title\\x07"));
    EXPECT_THAT(written, HasSubstr("\\x1b[2J"));
    EXPECT_THAT(written, HasSubstr("\\xff\\xfe"));
    EXPECT_THAT(pty.output(), Not(HasSubstr("\x1b]0;")));  // no title was ever set
    EXPECT_THAT(pty.output(), Not(HasSubstr("\x07")));
    EXPECT_THAT(pty.output(), Not(HasSubstr("\xff")));
    pty.send("\x1b");
    pty.drain(100);
    pty.send("q");
    EXPECT_EQ(pty.wait(), 0);

    // Under tmux: the screen keeps its frame while the text shows.
    Home again(viewerProfile());
    auto tmux = openView(again, 120, 40);
    ASSERT_TRUE(waitScreen(*tmux, [&](const std::string& s) { return !rowOf(s, hostile.pid()).empty(); }))
        << tmux->capture();
    const std::string screen = tmux->capture();
    EXPECT_THAT(rowOf(screen, hostile.pid()), HasSubstr("select /* \\x1b]0;title\\x07"));
    EXPECT_THAT(screen, HasSubstr("identification"));
    EXPECT_THAT(screen, HasSubstr("Limit"));
    tmux->sendKeys({"q"});
    EXPECT_EQ(tmux->waitExit(), 0);
}

TEST_F(LiveView, AResizeRedrawsAtOnceAnd40x12StaysReadable) {
    Session sleeper(kRoleB);
    sleeper.start("select pg_sleep(60)");
    ASSERT_TRUE(serverShows(sleeper.pid(), "state = 'active'"));
    Home home(viewerProfile());
    auto tmux = openView(home);
    ASSERT_TRUE(tmux->waitForText("primary")) << tmux->capture();
    const std::string large = tmux->capture();
    // Every panel of the sessions tab at 80x24.
    const std::string major = std::to_string(testing::serverVersionNum() / 10000);
    for (const std::string& panel :
         std::vector<std::string>{"identification", "Current", "Limit", "Query", "PostgreSQL " + major,
                                  "primary", "q quit", "sessions", "disk"})
        EXPECT_THAT(large, HasSubstr(panel));
    std::cout << "80x24 sessions capture:\n" << large << std::endl;
    tmux->resize(40, 12);
    ASSERT_TRUE(waitScreen(
        *tmux,
        [&](const std::string& s) {
            return s.find("PG " + major) != std::string::npos &&
                   s.find("identification") == std::string::npos;
        },
        3000))
        << tmux->capture();
    const std::string small = tmux->capture();
    std::cout << "40x12 capture:\n" << small << std::endl;
    const auto lines = splitLines(small);
    EXPECT_THAT(lines[0], HasSubstr("sessions"));
    EXPECT_THAT(small, HasSubstr("conn ["));
    EXPECT_THAT(small, HasSubstr("  pid user"));
    EXPECT_THAT(small, HasSubstr("q quit"));
    tmux->resize(100, 30);
    EXPECT_TRUE(waitScreen(
        *tmux, [](const std::string& s) { return s.find("identification") != std::string::npos; }, 3000))
        << tmux->capture();
    tmux->sendKeys({"q"});
    EXPECT_EQ(tmux->waitExit(), 0);
}

TEST_F(LiveView, TheDiskTabShowsDatabasesAndTables) {
    Home home(viewerProfile());
    auto tmux = openView(home);
    tmux->sendKeys({"2"});
    ASSERT_TRUE(waitScreen(*tmux, [](const std::string& s) {
        // Databases by size, largest first: which of the small ones make the first rows depends on
        // what the tests running beside this one have written, so only the largest are looked for.
        return s.find("Databases by size") != std::string::npos && s.find("qm_main ") != std::string::npos &&
               s.find("postgres ") != std::string::npos && s.find("public.live_sized") != std::string::npos;
    })) << tmux->capture();
    std::cout << "80x24 disk capture:\n" << tmux->capture() << std::endl;
    // Shift-Tab goes back to the sessions, Tab on to the disk again.
    tmux->sendKeys({"BTab"});
    EXPECT_TRUE(tmux->waitForText("Limit")) << tmux->capture();
    tmux->sendKeys({"Tab"});
    EXPECT_TRUE(tmux->waitForText("Largest tables of qm_main")) << tmux->capture();
    tmux->sendKeys({"q"});
    EXPECT_EQ(tmux->waitExit(), 0);
}

// Waits until the screen has changed twice (its clock moves every second): whatever key the view
// had waiting by then has long been settled. False when the screen stands still (the view ended).
bool twoRedrawsPass(TmuxSession& tmux) {
    for (int i = 0; i < 2; ++i) {
        const std::string before = tmux.capture();
        if (!waitScreen(
                tmux, [&](const std::string& s) { return s != before; }, 3000))
            return false;
    }
    return true;
}

TEST_F(LiveView, EscapeClosesABoxAndNeverLeavesTheView) {
    Home home(viewerProfile());
    auto tmux = openView(home);
    tmux->sendKeys({"?"});
    ASSERT_TRUE(waitScreen(
        *tmux, [](const std::string& s) { return s.find("this help") != std::string::npos; }, 3000))
        << tmux->capture();
    tmux->sendKeys({"Escape"});
    ASSERT_TRUE(waitScreen(
        *tmux, [](const std::string& s) { return s.find("this help") == std::string::npos; }, 3000))
        << tmux->capture();
    tmux->sendKeys({"Escape"});  // once too often: nothing to close
    ASSERT_TRUE(twoRedrawsPass(*tmux)) << tmux->capture();
    tmux->sendKeys({"?"});
    EXPECT_TRUE(waitScreen(
        *tmux, [](const std::string& s) { return s.find("this help") != std::string::npos; }, 3000))
        << tmux->capture();
    tmux->sendKeys({"q"});  // closes the help
    ASSERT_TRUE(waitScreen(
        *tmux, [](const std::string& s) { return s.find("this help") == std::string::npos; }, 3000))
        << tmux->capture();
    tmux->sendKeys({"q"});
    EXPECT_EQ(tmux->waitExit(), 0);
}

TEST_F(LiveView, PastedTextIsNoKeysAndAYInABurstAnswersNothing) {
    Session sleeper(kRoleB);
    sleeper.start("select pg_sleep(60)");
    ASSERT_TRUE(serverShows(sleeper.pid(), "state = 'active'"));
    Home home(viewerProfile());
    auto tmux = openView(home, 100, 40);
    ASSERT_TRUE(waitScreen(*tmux, [&](const std::string& s) { return !rowOf(s, sleeper.pid()).empty(); }))
        << tmux->capture();
    // The selection onto the sleeper, so that nothing else could be hit.
    ASSERT_TRUE(askAbout(*tmux, "c", sleeper.pid(), "n")) << tmux->capture();
    ASSERT_TRUE(waitScreen(
        *tmux, [](const std::string& s) { return s.find("y / n") == std::string::npos; }, 3000));

    // Pasted: the terminal brackets it, and none of it is a key.
    tmux->paste("Ky");
    ASSERT_TRUE(twoRedrawsPass(*tmux)) << tmux->capture();
    EXPECT_THAT(tmux->capture(), Not(HasSubstr("y / n")));
    // Typed in one burst: K asks, the y that came along does not answer.
    tmux->sendBytes("Ky");
    ASSERT_TRUE(waitScreen(
        *tmux, [](const std::string& s) { return s.find("y / n") != std::string::npos; }, 3000))
        << tmux->capture();
    ASSERT_TRUE(twoRedrawsPass(*tmux)) << tmux->capture();
    EXPECT_THAT(tmux->capture(), HasSubstr("pid " + std::to_string(sleeper.pid())));
    EXPECT_THAT(tmux->capture(), HasSubstr("y / n"));
    tmux->sendKeys({"n"});
    ASSERT_TRUE(waitScreen(
        *tmux, [](const std::string& s) { return s.find("y / n") == std::string::npos; }, 3000));
    tmux->sendKeys({"q"});
    EXPECT_EQ(tmux->waitExit(), 0);
    for (const auto& line : home.logLines()) EXPECT_THAT(line, Not(HasSubstr("live view terminated")));
    EXPECT_FALSE(sleeper.finished());
}

TEST_F(LiveView, UnderLangCOnAnEightColourTerminalFramesAndBarsArePlainAscii) {
    Home home(viewerProfile());
    auto tmux = openView(home, 80, 24, "identification", {{"LANG", "C"}, {"TERM", "xterm"}});
    ASSERT_TRUE(tmux->waitForText("primary")) << tmux->capture();
    const std::string screen = tmux->capture();
    EXPECT_THAT(screen, HasSubstr("+identification---"));
    EXPECT_THAT(screen, HasSubstr("conn ["));
    for (unsigned char c : screen) ASSERT_LT(c, 0x80) << screen;
    tmux->sendKeys({"q"});
    EXPECT_EQ(tmux->waitExit(), 0);
}

TEST_F(LiveView, CtrlZAndAStopSignalGiveTheTerminalBackAndFgTakesItAgain) {
    Home home(viewerProfile());
    TmuxSpec launch;
    launch.binary = "/bin/bash";
    launch.args = {"--norc", "--noprofile", "-i"};
    launch.env = home.env();
    launch.env["PS1"] = "shell$ ";
    TmuxSession tmux(launch);
    const std::string dir = home.path();
    ASSERT_TRUE(tmux.waitForText("shell$")) << tmux.capture();
    // The subshell becomes the program, so the file holds the program's pid.
    tmux.sendKeys(
        {"stty -g > " + dir + "/before; (echo $BASHPID > " + dir + "/pid; exec " + binaryPath() + " load)",
         "Enter"});
    ASSERT_TRUE(tmux.waitForText("menu exits in")) << tmux.capture();
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitForText("identification", 8000)) << tmux.capture();
    const pid_t pid = std::stoi(fileText(dir + "/pid"));

    auto modesNow = [&](const std::string& name) {
        const std::string file = dir + "/" + name;
        tmux.sendKeys({"stty -g > " + file, "Enter"});
        // The shell forks stty for this: on a loaded machine that alone can take seconds.
        waitScreen(
            tmux, [&](const std::string&) { return fileText(file).size() > 10; }, 10000);
        return fileText(file);
    };
    auto stopsAndComesBack = [&](const std::function<void()>& stop, const std::string& name) {
        SCOPED_TRACE(name);
        stop();
        // The shell reports the stop once it runs again, which on a loaded machine (seven servers'
        // tests side by side) can take more than a few seconds.
        ASSERT_TRUE(waitScreen(tmux, [](const std::string& s) {
            return s.find("Stopped") != std::string::npos && s.find("identification") == std::string::npos;
        })) << tmux.capture();
        EXPECT_EQ(modesNow(name), fileText(dir + "/before"));
        tmux.sendKeys({"clear; fg", "Enter"});
        EXPECT_TRUE(waitScreen(
            tmux,
            [](const std::string& s) {
                return s.find("identification") != std::string::npos &&
                       s.find("Stopped") == std::string::npos;
            },
            5000))
            << tmux.capture();
    };
    stopsAndComesBack([&] { tmux.sendKeys({"C-z"}); }, "ctrl-z");
    stopsAndComesBack([&] { kill(pid, SIGTSTP); }, "sigtstp");

    tmux.sendKeys({"q"});
    EXPECT_TRUE(tmux.waitForText("shell$")) << tmux.capture();
    EXPECT_EQ(modesNow("after"), fileText(dir + "/before"));
}

// `quillmoor load` on a pseudo-terminal up to the live view.
std::unique_ptr<PtySession> ptyView(const Home& home, PtySpec launch = {}) {
    if (launch.args.empty()) launch.args = {"load"};
    launch.env = home.env();
    auto pty = std::make_unique<PtySession>(launch);
    if (!pty->waitFor("menu exits in")) throw std::runtime_error("no chooser: " + pty->output());
    pty->send("\r");
    if (!pty->waitFor("identification", 8000)) throw std::runtime_error("no live view: " + pty->output());
    pty->drain(100);
    return pty;
}

TEST_F(LiveView, QAndCtrlCLeaveWithStatusZeroAndTheTerminalAsBefore) {
    for (const std::string key : {"q", "\x03"}) {
        SCOPED_TRACE(::testing::PrintToString(key));
        Home home(viewerProfile());
        auto pty = ptyView(home);
        ASSERT_FALSE(sameModes(pty->modes(), freshPtyModes()));
        const std::size_t mark = pty->output().size();
        pty->send(key);
        EXPECT_EQ(pty->wait(3000), 0);
        EXPECT_TRUE(sameModes(pty->modes(), freshPtyModes()));
        EXPECT_THAT(pty->output().substr(mark), HasSubstr("\x1b[?1049l"));
        // The log lines of one run: a handful, whatever the number of refreshes.
        const auto lines = home.logLines();
        ASSERT_EQ(lines.size(), 7u) << ::testing::PrintToString(lines);
        EXPECT_EQ(lines[0], "level=info msg=\"config loading to ui\" loaded=watched");
        EXPECT_EQ(lines[4], "level=info msg=\" query for session\" query=sessions.identification");
        EXPECT_EQ(lines[5], "level=info msg=\"live view opened\" database=qm_main host=" + socketDir() +
                                " user=" + kViewer);
        EXPECT_THAT(lines[6], ::testing::StartsWith(
                                  "level=info msg=\"live view closed\" host=" + socketDir() + " seconds="));
        EXPECT_THAT(fileText(home.path() + "/.quillmoor/logs/log"), Not(HasSubstr(kViewerPassword)));
    }
}

TEST_F(LiveView, UndecodableBytesAreIgnoredAndPasteMarkingIsOnOnlyWhileTheViewRuns) {
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "q");
        Home home(viewerProfile());
        auto pty = ptyView(home);
        EXPECT_THAT(pty->output(), HasSubstr("\x1b[?2004h"));
        // 0xFF, a Latin-1 e-acute and an 8-bit Meta a, each typed before a key that shows a tab.
        std::size_t mark = pty->output().size();
        pty->send(std::string("\xff") + "2");
        ASSERT_TRUE(pty->waitFor("Databases by size", 3000, mark)) << pty->output().substr(mark);
        mark = pty->output().size();
        pty->send(std::string("\xe9") + "1");
        ASSERT_TRUE(pty->waitFor("Limit", 3000, mark)) << pty->output().substr(mark);
        mark = pty->output().size();
        pty->send(std::string("\xe1") + "2");
        ASSERT_TRUE(pty->waitFor("Databases by size", 3000, mark)) << pty->output().substr(mark);
        mark = pty->output().size();
        if (bySignal) {
            kill(pty->pid(), SIGTERM);
            EXPECT_EQ(pty->wait(3000), 128 + SIGTERM);
        } else {
            pty->send("q");
            EXPECT_EQ(pty->wait(3000), 0);
        }
        const std::string after = pty->output().substr(mark);
        EXPECT_THAT(after, HasSubstr("\x1b[?2004l")) << ::testing::PrintToString(after);
        EXPECT_LT(after.find("\x1b[?2004l"), after.find("\x1b[?1049l"));  // before the screen goes
        EXPECT_TRUE(sameModes(pty->modes(), freshPtyModes()));
    }
}

TEST_F(LiveView, CtrlZSwitchesPasteMarkingOffBeforeGivingTheTerminalBackAndOnAgainAfter) {
    Home home(viewerProfile());
    auto pty = ptyView(home);
    const std::size_t mark = pty->output().size();
    // The pseudo-terminal's process group has no shell to continue it, so the stop is discarded
    // and the view takes the terminal again at once: both halves show in the bytes written.
    pty->send("\x1a");
    ASSERT_TRUE(pty->waitFor("\x1b[?2004h", 3000, mark))
        << ::testing::PrintToString(pty->output().substr(mark));
    const std::string around = pty->output().substr(mark);
    const std::size_t off = around.find("\x1b[?2004l");
    const std::size_t left = around.find("\x1b[?1049l");
    ASSERT_NE(off, std::string::npos) << ::testing::PrintToString(around);
    ASSERT_NE(left, std::string::npos) << ::testing::PrintToString(around);
    EXPECT_LT(off, left);
    EXPECT_LT(left, around.find("\x1b[?2004h"));
    pty->send("q");
    EXPECT_EQ(pty->wait(3000), 0);
}

TEST_F(LiveView, TheFourEndingSignalsGiveTheTerminalBack) {
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
        SCOPED_TRACE(strsignal(sig));
        Home home(viewerProfile());
        auto pty = ptyView(home);
        const std::size_t mark = pty->output().size();
        kill(pty->pid(), sig);
        EXPECT_EQ(pty->wait(3000), 128 + sig);
        EXPECT_TRUE(sameModes(pty->modes(), freshPtyModes()));
        const std::string after = pty->output().substr(mark);
        for (const std::string seq : {"\x1b[?1000l", "\x1b[?1049l", "\x1b[?25h"})
            EXPECT_THAT(after, HasSubstr(seq)) << ::testing::PrintToString(after);
    }
}

TEST_F(LiveView, ATerminalThatGoesAwayEndsTheViewAtOnce) {
    Home home(viewerProfile());
    // The hang-up signal ignored, so that it is the terminal's end itself that the view meets.
    PtySpec launch;
    launch.binary = "/bin/sh";
    launch.args = {"-c", "trap '' HUP; exec " + binaryPath() + " load"};
    auto pty = ptyView(home, launch);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(null, 0);
    const auto closed = Clock::now();
    ASSERT_GE(::dup2(null, pty->masterFd()), 0);  // the master side is gone: the terminal hangs up
    ::close(null);
    EXPECT_EQ(pty->wait(3000), 1);
    EXPECT_LT(Clock::now() - closed, std::chrono::seconds(2));
}

}  // namespace
}  // namespace quillmoor::testing
