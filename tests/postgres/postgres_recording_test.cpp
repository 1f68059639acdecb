// Recording a real server through an incident and replaying it: the built binary under tmux
// records a pile-up behind one transaction that is then terminated; sqlite3 answers who blocked
// whom from the file; the replay shows the pile-up at its time and the clean state after; a
// recorder killed mid-run leaves a file that opens and replays.
#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "cluster_facts.hpp"
#include "platform/pg/connection.hpp"
#include "process.hpp"
#include "record/schema.hpp"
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

const std::string kViewer = "qm_rec_viewer";
const std::string kRole = "qm_rec_app";
const std::string kPassword = "rec-pw";

std::string roleInfo(const std::string& role, const std::string& db) { return connInfo(role, kPassword, db); }

void prepareServer() {
    static bool done = false;
    if (done) return;
    // The same lock as the other live view tests take to make what they share: the database the
    // locks are taken in is theirs too (a database of its own would change the disk tab they
    // check), and it keeps the locks away from the viewer's own database, whose sizes must not
    // wait for them.
    cell(admin(), "select pg_advisory_lock(7110)");
    for (const auto& role : {kViewer, kRole})
        if (cell(admin(), "select count(*) from pg_roles where rolname = '" + role + "'") == "0")
            cell(admin(), "create role " + role + " login password '" + kPassword + "'");
    cell(admin(), "grant pg_monitor, pg_signal_backend to " + kViewer);
    if (cell(admin(), "select count(*) from pg_database where datname = 'qm_live_locks'") == "0")
        cell(admin(), "create database qm_live_locks");
    auto locks = connect("host='" + socketDir() + "' port=5432 user=postgres dbname=qm_live_locks");
    cell(locks, "create table if not exists rec_lock (id int)");
    cell(locks, "grant all on rec_lock to public");
    cell(admin(), "select pg_advisory_unlock(7110)");
    done = true;
}

// A session of the application role, its statement on a thread of its own.
class Session : public ServerSession {
public:
    Session() : ServerSession(roleInfo(kRole, "qm_live_locks")) {}
};

class Home {
public:
    Home() {
        fs::create_directories(dir_.path() + "/.quillmoor/hosts");
        writeFile(dir_.path() + "/.quillmoor/hosts/watched",
                  profileJson(socketDir(), "qm_main", kViewer, kPassword));
    }
    /// `quillmoor load` under tmux, through `wrapper` (a program and its words before the
    /// binary's path) when one is given.
    std::unique_ptr<TmuxSession> open(const std::map<std::string, std::string>& extra,
                                      const std::string& ready, const std::vector<std::string>& wrapper = {},
                                      int cols = 100, int rows = 40) const {
        TmuxSpec launch;
        launch.args = {"load"};
        if (!wrapper.empty()) {
            launch.binary = wrapper.front();
            launch.args.assign(wrapper.begin() + 1, wrapper.end());
            launch.args.push_back(binaryPath());
            launch.args.push_back("load");
        }
        launch.env = baseEnv(dir_.path());
        launch.env["DASHBOARD"] = "live";
        for (const auto& [k, v] : extra) launch.env[k] = v;
        launch.cols = cols;
        launch.rows = rows;
        auto tmux = std::make_unique<TmuxSession>(launch);
        if (!tmux->waitForText("menu exits in")) throw std::runtime_error("no chooser: " + tmux->capture());
        tmux->sendKeys({"Enter"});
        if (!tmux->waitForText(ready, 10000)) throw std::runtime_error("no view: " + tmux->capture());
        return tmux;
    }
    std::string file(const std::string& name) const { return dir_.path() + "/" + name; }

private:
    TempDir dir_;
};

// sqlite3's answer to `sql` on the recording, as its shell prints it.
std::string sqlite(const std::string& path, const std::string& sql) {
    const std::string script = path + ".sql";
    writeFile(script, sql);
    FILE* out = ::popen(("sqlite3 -readonly '" + path + "' < '" + script + "' 2>&1").c_str(), "r");
    if (!out) return "popen failed";
    std::string text;
    char buf[512];
    while (std::fgets(buf, sizeof buf, out)) text += buf;
    ::pclose(out);
    return text;
}

// The "sample HH:MM:SS" the header shows.
std::string sampleClock(const std::string& screen) {
    std::smatch m;
    return std::regex_search(screen, m, std::regex("sample ([0-9]{2}:[0-9]{2}:[0-9]{2})")) ? m[1].str() : "";
}

class Recording : public ::testing::Test {
protected:
    void SetUp() override { prepareServer(); }
};

TEST_F(Recording, AnIncidentIsRecordedAnsweredBySqliteAndReplayedAtItsTime) {
    Home home;
    const std::string path = home.file("incident.sqlite");
    std::string pileUpClock;
    std::int64_t holderPid = 0, firstWaiter = 0;
    {
        auto view = home.open({{"RECORD", path}}, "identification");
        ASSERT_THAT(view->capture(), HasSubstr("recording to " + path));
        Session holder, waiterA, waiterB;
        holderPid = holder.pid();
        firstWaiter = waiterA.pid();
        holder.run("begin");
        holder.run("lock table rec_lock in access exclusive mode");
        waiterA.start("select count(*) from rec_lock");
        waiterB.start("select count(*) from rec_lock");
        ASSERT_TRUE(serverShows(waiterA.pid(), "wait_event_type = 'Lock'"));
        ASSERT_TRUE(serverShows(waiterB.pid(), "wait_event_type = 'Lock'"));
        const std::string holderText = std::to_string(holder.pid());
        ASSERT_TRUE(waitScreen(*view, [&](const std::string& s) {
            return rowOf(s, waiterA.pid()).find(holderText) != std::string::npos &&
                   rowOf(s, waiterB.pid()).find(holderText) != std::string::npos;
        })) << view->capture();
        pileUpClock = sampleClock(view->capture());
        cell(admin(), "select pg_terminate_backend(" + holderText + ")");
        ASSERT_TRUE(waitScreen(*view, [&](const std::string& s) {
            return rowOf(s, waiterA.pid()).empty() && rowOf(s, holderPid).empty();
        })) << view->capture();
        view->sendKeys({"q"});
        EXPECT_EQ(view->waitExit(), 0);
    }
    ASSERT_FALSE(pileUpClock.empty());

    const std::string answer = sqlite(path, std::string(".mode list\n") + record::kBlockersQuery);
    EXPECT_THAT(answer, HasSubstr(std::to_string(holderPid) + "|" + kRole +
                                  "|lock table rec_lock in access exclusive mode|2|"))
        << answer;
    EXPECT_EQ(sqlite(path, "select count(*) from texts where text = 'select count(*) from rec_lock';"),
              "1\n");
    EXPECT_THAT(sqlite(path, "select value from meta where key = 'user';"), HasSubstr(kViewer));
    EXPECT_EQ(sqlite(path, "select count(*) from meta where value like '%" + kPassword + "%';"), "0\n");

    auto replay = home.open({{"REPLAY", path}}, "RECORDING");
    const std::string first = replay->capture();
    EXPECT_EQ(rowOf(first, firstWaiter), "") << first;  // the recording began before the pile-up
    replay->sendKeys({"g", pileUpClock, "Enter"});
    ASSERT_TRUE(waitScreen(*replay, [&](const std::string& s) {
        return rowOf(s, firstWaiter).find(std::to_string(holderPid)) != std::string::npos;
    })) << replay->capture();
    EXPECT_THAT(replay->capture(), HasSubstr("RECORDING "));
    replay->sendKeys({"c"});
    EXPECT_TRUE(replay->waitForText("cancel and terminate are off")) << replay->capture();
    replay->sendKeys({"}"});  // past the end: the last sample, after the holder was terminated
    ASSERT_TRUE(waitScreen(*replay, [&](const std::string& s) {
        return rowOf(s, firstWaiter).empty() && rowOf(s, holderPid).empty();
    })) << replay->capture();
    // A replay records nothing: R does nothing (c after it shows that R has been read).
    replay->sendKeys({"R"});
    replay->sendKeys({"c"});
    ASSERT_TRUE(replay->waitForText("cancel and terminate are off")) << replay->capture();
    EXPECT_THAT(replay->capture(), Not(HasSubstr("recording to")));
    EXPECT_FALSE(fs::exists(home.file(".quillmoor/recordings")));
    replay->sendKeys({"q"});
    EXPECT_EQ(replay->waitExit(), 0);
}

TEST_F(Recording, AFullDiskStopsTheRecordingWithAMessageAndTheViewGoesOn) {
    Home home;
    const std::string path = home.file("full.sqlite");
    Session busy;
    busy.start("select pg_sleep(60) /* " + std::string(3000, 'x') + " */");  // a large text to record
    ASSERT_TRUE(serverShows(busy.pid(), "state = 'active'"));
    // A file size limit stands for the full disk; the shell leaves SIGXFSZ ignored for the view,
    // so that a write past it fails instead of ending the process. The limit leaves room for the
    // empty tables and a first sample.
    auto view = home.open({{"RECORD", path}}, "identification",
                          {"/bin/sh", "-c", "trap '' XFSZ; exec prlimit --fsize=262144 -- \"$@\"", "sh"});
    ASSERT_TRUE(view->waitForText("recording stopped: ", 60000)) << view->capture();
    EXPECT_THAT(view->capture(), Not(HasSubstr("REC ")));
    // Still sampling: the sample's time moves on.
    const std::string stoppedAt = sampleClock(view->capture());
    ASSERT_TRUE(waitScreen(*view, [&](const std::string& s) { return sampleClock(s) != stoppedAt; }))
        << view->capture();
    view->sendKeys({"q"});
    EXPECT_EQ(view->waitExit(), 0);
    EXPECT_EQ(sqlite(path, "pragma integrity_check;"), "ok\n");
    EXPECT_GE(std::atoi(sqlite(path, "select count(*) from samples;").c_str()), 1);
}

TEST_F(Recording, TheHeadersSparklineAt80x24IsAsciiUnderLangC) {
    Home home;
    for (const char* lang : {"C.UTF-8", "C"}) {
        SCOPED_TRACE(lang);
        auto view = home.open({{"LANG", lang}}, "identification", {}, 80, 24);
        // Two samples: a trend of two points, the newest on the right of "conns".
        ASSERT_TRUE(waitScreen(*view, [](const std::string& s) {
            return std::regex_search(s, std::regex("conns +[^ ]+ [0-9]+[|\\xe2]"));
        })) << view->capture();
        const std::string screen = view->capture();
        const bool ascii = std::string(lang) == "C";
        EXPECT_THAT(screen, HasSubstr(ascii ? "+identification" : "┌identification"));
        if (ascii)
            for (unsigned char c : screen) ASSERT_LT(c, 0x80) << screen;
        else
            EXPECT_TRUE(std::regex_search(screen, std::regex("conns +(▁|▂|▃|▄|▅|▆|▇|█)+ "))) << screen;
        view->sendKeys({"q"});
        EXPECT_EQ(view->waitExit(), 0);
    }
}

// The recording files in the home's recordings folder.
std::vector<fs::path> recordingsIn(const Home& home) {
    std::vector<fs::path> files;
    for (const auto& f : fs::directory_iterator(home.file(".quillmoor/recordings")))
        if (f.path().extension() == ".sqlite") files.push_back(f.path());
    return files;
}

TEST_F(Recording, RStartsARecordingInTheRecordingsFolder) {
    Home home;
    auto view = home.open({}, "identification");
    EXPECT_THAT(view->capture(), Not(HasSubstr("REC ")));
    view->sendKeys({"R"});
    ASSERT_TRUE(view->waitForText("recording to " + home.file(".quillmoor/recordings/"))) << view->capture();
    ASSERT_TRUE(view->waitForText("REC ")) << view->capture();
    view->sendKeys({"q"});
    EXPECT_EQ(view->waitExit(), 0);
    const std::vector<fs::path> files = recordingsIn(home);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_GE(std::atoi(sqlite(files[0].string(), "select count(*) from samples;").c_str()), 1);
}

TEST_F(Recording, TheActivityTabsTopStatementsOfAMinuteAreReplayedAsTheViewShowedThem) {
    Home home;
    const std::string path = home.file("activity.sqlite");
    // Costly enough per call to rank among the top statements of a busy server by total time.
    const std::string work = "select count(*) as rec_top_statement from generate_series(1, 20000) g";
    std::string shownClock;
    {
        auto view = home.open({{"RECORD", path}}, "identification");
        forgetUnconvertibleStatementTexts();
        view->sendKeys({"4"});
        ASSERT_TRUE(view->waitForText("Top statements")) << view->capture();
        std::atomic<bool> stop{false};
        std::thread worker([&] {
            auto c = connect(roleInfo(kRole, "qm_live_locks"));
            while (!stop) (void)c.exec(work);
        });
        // Another test may leave a text no UTF-8 database takes while this one runs: cleared again,
        // the next reading has the texts.
        const bool shown = waitScreen(
            *view,
            [](const std::string& s) {
                if (s.find("text not readable in this database's encoding") != std::string::npos)
                    forgetUnconvertibleStatementTexts();
                return s.find("rec_top_statement") != std::string::npos;
            },
            30000);
        stop = true;
        worker.join();
        ASSERT_TRUE(shown) << view->capture();
        shownClock = sampleClock(view->capture());
        EXPECT_THAT(view->capture(), Not(HasSubstr("recording stopped")));
        view->sendKeys({"1"});  // back to the sessions tab: the samples from here on read no statements
        ASSERT_TRUE(view->waitForText("identification")) << view->capture();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        view->sendKeys({"q"});
        EXPECT_EQ(view->waitExit(), 0);
    }
    ASSERT_FALSE(shownClock.empty());
    EXPECT_EQ(sqlite(path,
                     "select count(*) > 0 from statements s join texts t on t.id = s.query "
                     "where t.text like '%rec_top_statement%';"),
              "1\n")
        << sqlite(path,
                  "select count(*) from tab_samples; select count(*) from statements; select text from texts "
                  "where text like '%rec_top%';");

    auto replay = home.open({{"REPLAY", path}}, "RECORDING");
    replay->sendKeys({"4", "g", shownClock, "Enter"});
    ASSERT_TRUE(waitScreen(*replay, [&](const std::string& s) {
        return sampleClock(s) == shownClock && s.find("rec_top_statement") != std::string::npos;
    })) << replay->capture();
    replay->sendKeys({"}"});  // the last sample, taken on the sessions tab
    ASSERT_TRUE(replay->waitForText("not recorded at this time")) << replay->capture();
    EXPECT_THAT(replay->capture(), Not(HasSubstr("rec_top_statement")));
    replay->sendKeys({"q"});
    EXPECT_EQ(replay->waitExit(), 0);
}

// The process that has `path` open.
pid_t holderOf(const std::string& path) {
    for (const auto& proc : fs::directory_iterator("/proc")) {
        const std::string name = proc.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code ec;
        for (const auto& fd : fs::directory_iterator(proc.path() / "fd", ec)) {
            std::error_code linkError;
            if (fs::read_symlink(fd.path(), linkError) == path) return std::stoi(name);
        }
    }
    return -1;
}

TEST_F(Recording, AViewKilledWhileRecordingLeavesAFileThatOpensAndReplays) {
    Home home;
    const std::string path = home.file("killed.sqlite");
    auto view = home.open({{"RECORD", path}}, "identification");
    // A few batches committed: the samples table shows them to a reader.
    const auto end = Clock::now() + std::chrono::seconds(15);
    while (Clock::now() < end && std::atoi(sqlite(path, "select count(*) from samples;").c_str()) < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int before = std::atoi(sqlite(path, "select count(*) from samples;").c_str());
    ASSERT_GE(before, 3);
    const pid_t pid = holderOf(path);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    view->waitExit();
    EXPECT_EQ(sqlite(path, "pragma integrity_check;"), "ok\n");
    EXPECT_GE(std::atoi(sqlite(path, "select count(*) from samples;").c_str()), before);
    auto replay = home.open({{"REPLAY", path}}, "RECORDING");
    EXPECT_THAT(replay->capture(), HasSubstr("paused"));
    replay->sendKeys({"q"});
    EXPECT_EQ(replay->waitExit(), 0);
}

TEST_F(Recording, RAgainStopsTheRecordingWithItsFileClosedAndRAfterThatStartsANewFile) {
    Home home;
    // Wide enough for the whole path in the status line.
    auto view = home.open({}, "identification", {}, 200, 40);
    const std::string folder = home.file(".quillmoor/recordings/");
    view->sendKeys({"R"});
    ASSERT_TRUE(view->waitForText("recording to " + folder)) << view->capture();
    ASSERT_TRUE(view->waitForText("REC ")) << view->capture();
    const std::regex startedLine("recording to (" + folder + "[^ ]+\\.sqlite)");
    std::smatch started;
    const std::string screen = view->capture();
    ASSERT_TRUE(std::regex_search(screen, started, startedLine)) << screen;
    const std::string first = started[1];
    ASSERT_TRUE(waitScreen(*view, [&](const std::string&) {
        return std::atoi(sqlite(first, "select count(*) from samples;").c_str()) >= 1;
    }));

    view->sendKeys({"R"});
    ASSERT_TRUE(view->waitForText("recording stopped; the file is " + first)) << view->capture();
    EXPECT_THAT(view->capture(), Not(HasSubstr("REC ")));
    // Closed: no descriptor of the view's on it, its write-ahead log folded into it.
    EXPECT_EQ(holderOf(first), -1);
    EXPECT_FALSE(fs::exists(first + "-wal"));
    EXPECT_EQ(sqlite(first, "pragma integrity_check;"), "ok\n");

    view->sendKeys({"R"});
    ASSERT_TRUE(waitScreen(*view, [&](const std::string& s) {
        std::smatch again;
        return std::regex_search(s, again, startedLine) && again[1] != first &&
               s.find("REC ") != std::string::npos;
    })) << view->capture();
    view->sendKeys({"q"});
    EXPECT_EQ(view->waitExit(), 0);
    const std::vector<fs::path> files = recordingsIn(home);
    EXPECT_EQ(files.size(), 2u);
}

}  // namespace
}  // namespace quillmoor::testing
