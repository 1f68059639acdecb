// Tests of the recorder: what a recording holds (texts once, session rows only on change, the
// blocker query), its file mode, a full disk that stops it and a kill that leaves it readable.
#include "record/recorder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "child.hpp"
#include "record/schema.hpp"

namespace quillmoor::record {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
// This is 2027-01-15 08:00:00 UTC, and the times expected from the blocker query below are counted
// from it.
const auto kStart = std::chrono::system_clock::from_time_t(1'800'000'000);

// Each test declares its folder before the recorder, so the recorder is destroyed first and the
// folder is removed after its files are closed.
class TempDir {
public:
    TempDir() {
        // An array rather than a string literal, because mkdtemp writes the chosen name over the
        // X's in place.
        char pattern[] = "/tmp/qm-record-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~TempDir() { fs::remove_all(path_); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A session with blockers also gets the wait type "Lock", so the two facts agree as they would on
// a server.
monitor::Backend session(std::int64_t pid, std::string state, double seconds, std::string query,
                         std::vector<std::int64_t> blockedBy = {}) {
    monitor::Backend b;
    b.pid = pid;
    b.user = "app";
    b.database = "shop";
    b.application = "psql";
    b.state = std::move(state);
    b.durationSeconds = seconds;
    b.query = std::move(query);
    b.blockedBy = std::move(blockedBy);
    if (!b.blockedBy.empty()) b.waitEventType = "Lock";
    return b;
}

// The n-th sample 2 s apart: one transaction holds a row, and from the second sample on two
// sessions wait on it; by the fourth it has been terminated and nobody waits.
monitor::Snapshot incident(int n) {
    // The clock and the ages move together, so that starts stay put. Session 4242 is 10 s old at
    // 1000 and 12 s old at 1002, both giving 990; 4243 and 4244 are 0 s old at 1002 and 2 s old at
    // 1004, both giving 1002.
    monitor::Snapshot s;
    s.takenAt = kStart + std::chrono::seconds(2 * n);
    s.serverEpochSeconds = 1000.0 + 2 * n;
    s.server.version = "15.10";
    s.connectionsUsed = 5;
    s.maxConnections = 100;
    // The waiting count runs 0, 2, 2, 0, 0 for n from 0 to 4 and the rest stays the same, so the
    // list differs from the one before at n = 1 and n = 3.
    s.users = {{"app", 1, 1, 1, n >= 1 && n < 3 ? 2 : 0, 0}};
    if (n < 3)
        s.backends.push_back(
            session(4242, "idle in transaction", 10.0 + 2 * n, "update orders set paid = 1"));
    if (n >= 1 && n < 3) {
        s.backends.push_back(session(4243, "active", 2.0 * (n - 1), "update orders set paid = 2", {4242}));
        s.backends.push_back(session(4244, "active", 2.0 * (n - 1), "update orders set paid = 2", {4242}));
    }
    // Its age is 0.5 s in each sample, so its start moves on with the clock, and the text
    // alternates too: a new statement each time.
    s.backends.push_back(session(5000, "active", 0.5, n % 2 ? "select 1" : "select 2"));
    return s;
}

// A second, read-only connection, so it sees what has been committed and not what the recorder
// still holds in an open batch.
struct Db {
    explicit Db(const std::string& path) {
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    }
    ~Db() { sqlite3_close(db); }
    // The first column of every row, as text.
    std::vector<std::string> column(const std::string& sql) const {
        std::vector<std::string> out;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db) << sql;
        // st stays null when the SQL does not prepare; the loop is then skipped, the expectation
        // above reports the error, and finalizing null does nothing.
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            const auto* t = sqlite3_column_text(st, 0);
            out.emplace_back(t ? reinterpret_cast<const char*>(t) : "NULL");
        }
        sqlite3_finalize(st);
        return out;
    }
    // No rows give an empty string, so a missing value shows up as a failed comparison instead of
    // a crash.
    std::string one(const std::string& sql) const {
        const auto rows = column(sql);
        return rows.empty() ? "" : rows.front();
    }
    sqlite3* db = nullptr;
};

// With the default batch time of 0 the time since the last commit is never too short, so each
// add() commits. Tests that want samples held pass an hour.
std::unique_ptr<Recorder> create(const std::string& path, std::chrono::milliseconds batch = 0ms) {
    auto made = Recorder::create(path, {"/run/pg", "shop", "watcher"}, batch);
    EXPECT_TRUE(made.ok()) << made.error();
    return made.ok() ? std::move(made.value()) : nullptr;
}

TEST(RecorderTest, TextsOnceSessionRowsOnlyWhenChangedAndTheBlockerQueryAnswers) {
    TempDir dir;
    const std::string path = dir.file("r.sqlite");
    {
        auto r = create(path, 1h);  // one batch, committed when the recorder goes
        ASSERT_TRUE(r);
        // The first add() commits at once; the other four samples stay in one open transaction
        // until the recorder is destroyed at the end of this block, before the file is read.
        for (int n = 0; n < 5; ++n) r->add(incident(n));
    }
    Db db(path);
    EXPECT_EQ(db.one("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(db.one("SELECT value FROM meta WHERE key = 'format'"), "2");
    EXPECT_EQ(db.one("SELECT value FROM meta WHERE key = 'host'"), "/run/pg");
    EXPECT_EQ(db.one("SELECT count(*) FROM samples"), "5");
    // Four distinct texts, however often they were seen.
    EXPECT_EQ(db.one("SELECT count(*) FROM texts"), "4");
    // 4242 runs on unchanged: one row; 4243 and 4244 one each; 5000 changes its query each time.
    EXPECT_EQ(db.column("SELECT count(*) FROM sessions GROUP BY pid ORDER BY pid"),
              (std::vector<std::string>{"1", "1", "1", "5"}));
    // Only 5000's statement changes: one whole row, then the narrow rows of a new statement.
    EXPECT_EQ(db.one("SELECT count(*) FROM session_rows WHERE pid = 5000"), "1");
    // Five samples of this session make one whole row and four narrow ones, which add up to the 5
    // counted in sessions above.
    EXPECT_EQ(db.one("SELECT count(*) FROM session_queries WHERE pid = 5000"), "4");
    // The three sessions are last seen at n = 2. Sample ids start at 1, so n = 3, the first
    // without them, is sample 4.
    EXPECT_EQ(db.column("SELECT sample || ':' || pid FROM session_ends ORDER BY sample, pid"),
              (std::vector<std::string>{"4:4242", "4:4243", "4:4244"}));
    // 1000 less 10 s, the same in the three samples that show this session.
    EXPECT_EQ(db.one("SELECT started_at FROM sessions WHERE pid = 4242"), "990.0");
    EXPECT_EQ(db.column("SELECT waiting FROM samples ORDER BY id"),
              (std::vector<std::string>{"0", "2", "2", "0", "0"}));
    // The users' counts only on the samples where they changed.
    EXPECT_EQ(db.column("SELECT sample FROM users ORDER BY sample"),
              (std::vector<std::string>{"1", "2", "4"}));

    sqlite3_stmt* st = nullptr;
    // Runs the query text the program itself carries, against the schema it creates, so a change
    // to one that breaks the other fails here.
    ASSERT_EQ(sqlite3_prepare_v2(db.db, kBlockersQuery, -1, &st, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db.db);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(st, 0), 4242);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), "app");
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)), "update orders set paid = 1");
    // The two waiters are 4243 and 4244; each is seen in two samples but counted once.
    EXPECT_EQ(sqlite3_column_int64(st, 3), 2);
    // Two seconds after kStart, the time of n = 1, which is the first sample with a waiter.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 4)), "2027-01-15 08:00:02");
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
}

TEST(RecorderTest, CommitsAreSpacedByTheBatchTimeAndTheFirstSampleIsInTheFileAtOnce) {
    TempDir dir;
    const std::string path = dir.file("r.sqlite");
    auto r = create(path, 1h);
    ASSERT_TRUE(r);
    r->add(incident(0));
    // Opens a new connection for each count while the recorder is still running, which WAL mode
    // allows.
    EXPECT_EQ(Db(path).one("SELECT count(*) FROM samples"), "1");
    r->add(incident(1));
    r->add(incident(2));
    EXPECT_EQ(Db(path).one("SELECT count(*) FROM samples"), "1");  // within the hour: held
    r->flush();
    // flush() does not wait for the batch time, so both held samples appear together.
    EXPECT_EQ(Db(path).one("SELECT count(*) FROM samples"), "3");
}

TEST(RecorderTest, TheFileIsTheUsersAloneAndAnExistingOneIsNeverWrittenOver) {
    TempDir dir;
    const std::string path = dir.file("r.sqlite");
    // The umask belongs to the whole process, so it is put back as soon as the file is made.
    const mode_t before = ::umask(0);  // even a permissive umask gives no one else access
    auto r = create(path);
    ::umask(before);
    ASSERT_TRUE(r);
    r->add(incident(0));
    // Checked while the recorder is still open, since SQLite normally removes the -wal file when
    // the last connection closes.
    for (const std::string& f : {path, path + "-wal"}) {
        struct stat st {};
        ASSERT_EQ(::stat(f.c_str(), &st), 0) << f;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
    }
    // The first recorder still has this path open, and the second create() is refused because the
    // file exists, whatever it holds.
    const auto again = Recorder::create(path, {"h", "d", "u"});
    ASSERT_FALSE(again.ok());
    EXPECT_THAT(again.error(), ::testing::HasSubstr("File exists"));
    // The folders in this path do not exist and create() makes none, so opening the file fails.
    EXPECT_FALSE(Recorder::create(dir.file("no/such/dir.sqlite"), {"h", "d", "u"}).ok());
}

TEST(RecorderTest, AFullDiskStopsTheRecordingWithAMessageAndLeavesAReadableFile) {
    TempDir dir;
    const std::string path = dir.file("full.sqlite");
    // Runs in a child process because the size limit and the ignored signal would otherwise stay
    // in force for the tests that follow.
    quillmoor::testing::ReportingChild child([&](int fd) {
        // A file-size limit stands for the full disk: writes past it fail with EFBIG.
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1024 * 1024, 1024 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto r = create(path);
        int n = 0;
        for (; n < 10000 && r->recording(); ++n) {
            auto s = incident(n % 5);
            // A new pid and a new text of over 2000 characters in each round, so neither the
            // dictionary nor the unchanged-row rule saves space. The 10000 rounds would need about
            // 20 MB, far past the limit of 1 MiB, so the loop ends by the failure.
            s.backends.push_back(
                session(9000 + n, "active", 1, std::string(2000, 'a' + n % 26) + std::to_string(n)));
            r->add(s);
        }
        // n has already been raised past the add() that failed, so the number counts that sample
        // as well.
        const std::string report = std::to_string(n) + "|" + r->takeNotice().value_or("none");
        ::write(fd, report.data(), report.size());
    });
    const std::string report = child.readReport();
    EXPECT_EQ(quillmoor::testing::exitCodeOf(child.wait()), 0);
    EXPECT_THAT(report, ::testing::HasSubstr("|recording stopped: "));
    // atoi stops at the bar, so it reads just the count in front of the message.
    const int added = std::atoi(report.c_str());
    EXPECT_GT(added, 5);
    EXPECT_LT(added, 10000);
    Db db(path);
    EXPECT_EQ(db.one("PRAGMA integrity_check"), "ok");
    const int kept = std::atoi(db.one("SELECT count(*) FROM samples").c_str());
    EXPECT_GT(kept, 0);
    // Fewer than were added, because the sample whose write or commit failed was rolled back.
    EXPECT_LT(kept, added);
}

TEST(RecorderTest, AKilledRecorderLeavesEveryCommittedBatchReadable) {
    TempDir dir;
    const std::string path = dir.file("killed.sqlite");
    quillmoor::testing::ReportingChild child([&](int fd) {
        auto r = create(path);  // every sample its own batch
        // Each add() commits by itself here, so all 20 samples are committed before the child
        // reports that it is ready.
        for (int n = 0; n < 20; ++n) r->add(incident(n % 5));
        ::write(fd, "r", 1);
        ::pause();  // killed here, with the WAL never checkpointed
    });
    // Waits for the child's report first; a kill sent earlier could land before the last commit.
    ASSERT_TRUE(child.waitReady());
    ::kill(child.pid(), SIGKILL);
    EXPECT_EQ(quillmoor::testing::exitCodeOf(child.wait()), 128 + SIGKILL);
    // A killed process closes no connection, so the WAL is still beside the file, and the counts
    // below depend on SQLite reading it.
    EXPECT_TRUE(fs::exists(path + "-wal"));
    Db db(path);
    EXPECT_EQ(db.one("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(db.one("SELECT count(*) FROM samples"), "20");
}

TEST(RecorderTest, TheSqliteShellAnswersTheBlockerQuery) {
    TempDir dir;
    const std::string path = dir.file("shell.sqlite");
    {
        auto r = create(path);
        for (int n = 0; n < 5; ++n) r->add(incident(n));
    }
    // The query goes in through a file, so its quotes and line breaks need no escaping for the
    // command line.
    const std::string sqlFile = dir.file("q.sql");
    FILE* f = std::fopen(sqlFile.c_str(), "w");
    std::fputs(kBlockersQuery, f);
    std::fclose(f);
    FILE* out = ::popen(("sqlite3 -readonly " + path + " < " + sqlFile).c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    char buf[256];
    while (std::fgets(buf, sizeof buf, out)) text += buf;
    EXPECT_EQ(::pclose(out), 0);
    // The shell's default output puts a bar between columns. The first five values are the ones
    // the first test reads through the C interface.
    EXPECT_EQ(text, "4242|app|update orders set paid = 1|2|2027-01-15 08:00:02|2027-01-15 08:00:02\n");
}

}  // namespace
}  // namespace quillmoor::record
