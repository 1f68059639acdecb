// Tests of reading a recording back: every sample rebuilt as it was recorded, sessions that
// went and came back, disk figures, and files that are not recordings.
#include "record/replay.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace quillmoor::record {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
// Whole seconds of this size are exact in a double, so times can be compared for equality after
// their trip through the REAL column.
const auto kStart = std::chrono::system_clock::from_time_t(1'800'000'000);

// A session given blockers also gets the lock wait that goes with them; without blockers both wait
// fields stay empty.
monitor::Backend session(std::int64_t pid, std::string state, double seconds, std::string query,
                         std::vector<std::int64_t> blockedBy = {}) {
    monitor::Backend b;
    b.pid = pid;
    // The pid is added so that sessions differ in their start, and a row read back under the wrong
    // pid would show.
    b.startedMicros = 1'700'000'000'000'000 + pid;
    b.userId = 16384;
    b.user = "app";
    b.database = "shop";
    b.client = "10.0.0.7";
    // Ports differ by session as well: 4242 gets 53242 and 5000 gets 53000.
    b.clientPort = 53000 + pid % 1000;
    b.application = "psql";
    b.state = std::move(state);
    b.durationSeconds = seconds;
    b.query = std::move(query);
    b.blockedBy = std::move(blockedBy);
    if (!b.blockedBy.empty()) {
        b.waitEventType = "Lock";
        b.waitEvent = "transactionid";
    }
    return b;
}

// Sample n, 2 s apart: 4242 holds a row until it goes at n = 3 and comes back at n = 5; two
// sessions wait on it at n = 1 and 2; 5000 changes its statement every time.
monitor::Snapshot sample(int n) {
    monitor::Snapshot s;
    s.takenAt = kStart + std::chrono::seconds(2 * n);
    s.tookFor = 1500us;
    // The server's clock starts at 1000, far from takenAt, so an age worked out from the wrong
    // clock would not match.
    s.serverEpochSeconds = 1000.0 + 2 * n;
    s.server = {"15.10", 3600 + 2 * n, false, 0, false, "shop", "watcher"};
    s.connectionsUsed = 5 + n;
    s.maxConnections = 100;
    s.superuserReserved = 3;
    // The active count changes with every sample, while waiting is 2 only at n = 1 and 2, when the
    // two blocked sessions exist.
    s.users = {{"app", 1 + n, 1, 1, n >= 1 && n < 3 ? 2 : 0, 0}};
    // The age grows in step with the server's clock, so the start is 990 each time (1000 - 10,
    // 1002 - 12, and 1010 - 20 after the return). Replay has to derive all these ages from that
    // one start.
    if (n < 3 || n == 5) s.backends.push_back(session(4242, "idle in transaction", 10.0 + 2 * n, "update a"));
    if (n >= 1 && n < 3) {
        // Both waiters start at 1002 on the server's clock: their age is 0 at n = 1 and 2 s at n =
        // 2.
        s.backends.push_back(session(4243, "active", 2.0 * (n - 1), "update b", {4242}));
        s.backends.push_back(session(4244, "active", 2.0 * (n - 1), "update b", {4242, 4243}));
    }
    // Always half a second old, so its start moves with every sample: 999.5, 1001.5 and so on.
    // Halves are exact in binary, which allows ages to be compared for equality.
    s.backends.push_back(session(5000, "active", 0.5, "select " + std::to_string(n)));
    // From here on back() means session 5000, so these lines must stay after its push_back.
    s.backends.back().queryShortened = n % 2 == 1;
    s.backends.back().queryCutByServer = n == 3;
    s.backends.back().backendType = n == 4 ? "parallel worker" : "";
    // Odd samples have no totals, so absent counters are checked between samples that have them.
    if (n % 2 == 0) s.totals = monitor::ServerTotals{100 + n, n, 900 + n, 100, 4096 * n};
    if (n == 3) s.replicationLagSeconds = 2.5;
    if (n == 4) {
        s.backends.back().leaderPid = 4243;
        // The one session without a client port, so that an unset port is seen to come back unset
        // and not as 0.
        s.backends.back().clientPort.reset();
    }
    if (n == 2) {
        s.server.databaseBytes = 8192;
        s.server.databaseBytesSampled = true;
        // Only n = 2 has disk figures; the samples around it check that they do not leak into
        // neighbours.
        s.databases = std::vector<monitor::DatabaseStat>{{"shop", 8192, 70, 900, 100, true, 7, 65536}};
        // The row estimate of -1 must come back unchanged, not clamped to 0.
        s.tables = std::vector<monitor::TableStat>{{"public.orders", 4096, 2048, 2048, -1}};
    }
    return s;
}

// The samples are built in one order and replay returns longest first, so both sides are sorted by
// pid before their contents are compared.
std::vector<monitor::Backend> byPid(std::vector<monitor::Backend> b) {
    std::sort(b.begin(), b.end(), [](const auto& x, const auto& y) { return x.pid < y.pid; });
    return b;
}

// Each test gets a folder of its own, removed with everything in it afterwards, so files with the
// same name do not meet.
class ReplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qm-replay-XXXXXX";
        dir_ = ::mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Sample n is stored under id n + 1, which the tests that edit rows by id depend on. The
    // recorder is a local, destroyed on return, before a test opens or changes the file.
    std::string record(int samples) {
        const std::string path = dir_ + "/r.sqlite";
        auto r = Recorder::create(path, {"/run/pg", "shop", "watcher"}, 0ms);
        EXPECT_TRUE(r.ok()) << r.error();
        for (int n = 0; n < samples; ++n) r.value()->add(sample(n));
        return path;
    }
    std::string dir_;
};

TEST_F(ReplayTest, EverySampleComesBackAsItWasRecorded) {
    // Six samples are the fewest that cover the return of 4242 at n = 5 after its absence at 3 and
    // 4.
    auto opened = Replay::open(record(6));
    ASSERT_TRUE(opened.ok()) << opened.error();
    Replay& replay = *opened.value();
    EXPECT_EQ(replay.target().host, "/run/pg");
    ASSERT_EQ(replay.size(), 6u);
    for (int n = 0; n < 6; ++n) {
        SCOPED_TRACE(n);
        // sample gives the same result for the same n, so a second call serves as the expected
        // value.
        const monitor::Snapshot want = sample(n);
        const monitor::Snapshot got = replay.at(static_cast<std::size_t>(n));
        EXPECT_EQ(got.takenAt, want.takenAt);
        EXPECT_EQ(got.tookFor, want.tookFor);
        EXPECT_EQ(got.serverEpochSeconds, want.serverEpochSeconds);
        EXPECT_EQ(got.server, want.server);
        EXPECT_EQ(got.connectionsUsed, want.connectionsUsed);
        EXPECT_EQ(got.superuserReserved, want.superuserReserved);
        EXPECT_EQ(got.users, want.users);
        EXPECT_EQ(byPid(got.backends), byPid(want.backends));
        EXPECT_EQ(got.databases, want.databases);
        EXPECT_EQ(got.totals, want.totals);
        EXPECT_EQ(got.replicationLagSeconds, want.replicationLagSeconds);
        EXPECT_EQ(got.tables, want.tables);
        // Longest first, as the live view orders them.
        for (std::size_t i = 1; i < got.backends.size(); ++i)
            EXPECT_GE(got.backends[i - 1].durationSeconds.value_or(-1),
                      got.backends[i].durationSeconds.value_or(-1));
    }
    // Only n = 2 has disk figures: looking back from 1 finds nothing, from 4 it reaches 2.
    EXPECT_EQ(replay.diskAtOrBefore(1), std::nullopt);
    EXPECT_EQ(replay.diskAtOrBefore(4), 2u);
    EXPECT_EQ(replay.firstDisk(), 2u);
}

TEST_F(ReplayTest, ATimeFindsTheFirstSampleAtOrAfterIt) {
    auto opened = Replay::open(record(4));
    ASSERT_TRUE(opened.ok());
    const Replay& r = *opened.value();
    // The samples lie at 0, 2, 4 and 6 s. A time before them gives the first, an exact one its own
    // sample, 3 s goes on to the one at 4 s, and a time past the end gives the last.
    EXPECT_EQ(r.indexAt(kStart - 1h), 0u);
    EXPECT_EQ(r.indexAt(kStart + 2s), 1u);
    EXPECT_EQ(r.indexAt(kStart + 3s), 2u);
    EXPECT_EQ(r.indexAt(kStart + 1h), 3u);
    EXPECT_EQ(r.takenAt(3), kStart + 6s);
}

TEST_F(ReplayTest, SamplesWhoseTimesAreNotTimesAreLeftOut) {
    const std::string path = record(5);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // SQLite reads 1e999 as infinity, as the number is too large for a double. The start is
    // changed in session_rows because `sessions` is a view in this format, and a plain view cannot
    // be updated.
    for (const char* sql : {"UPDATE samples SET taken_at = 1e999 WHERE id = 2",               // infinite
                            "UPDATE samples SET taken_at = 1 WHERE id = 4",                   // goes back
                            "UPDATE session_rows SET started_at = -1e999 WHERE pid = 4242"})  // no start
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
    auto opened = Replay::open(path);
    ASSERT_TRUE(opened.ok()) << opened.error();
    Replay& r = *opened.value();
    // Ids 2 and 4 are dropped, leaving 1, 3 and 5. The last one stays because it is compared with
    // id 3, the last sample kept, and not with the one that went back.
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r.takenAt(0), kStart);
    EXPECT_EQ(r.takenAt(1), kStart + 4s);
    EXPECT_EQ(r.takenAt(2), kStart + 8s);
    const auto first = r.at(0);
    // This must stop the test on failure, since back() on an empty vector is undefined.
    ASSERT_FALSE(first.backends.empty());
    EXPECT_EQ(first.backends.back().pid, 4242);  // no age: listed last
    EXPECT_FALSE(first.backends.back().durationSeconds.has_value());
}

// A recording as the first format wrote it: names as texts in the sessions table, no tab figures.
constexpr const char* kFirstFormatFile = R"sql(
CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE samples (id INTEGER PRIMARY KEY, taken_at REAL NOT NULL, took_us INTEGER NOT NULL,
    server_epoch REAL NOT NULL, version TEXT NOT NULL, uptime_s INTEGER NOT NULL, standby INTEGER NOT NULL,
    database_bytes INTEGER, connections_used INTEGER NOT NULL, max_connections INTEGER NOT NULL,
    superuser_reserved INTEGER NOT NULL, active INTEGER NOT NULL, idle INTEGER NOT NULL,
    idle_in_transaction INTEGER NOT NULL, waiting INTEGER NOT NULL, users_changed INTEGER NOT NULL);
CREATE TABLE users (sample INTEGER NOT NULL, user TEXT NOT NULL, active INTEGER NOT NULL, idle INTEGER NOT NULL,
    idle_in_transaction INTEGER NOT NULL, waiting INTEGER NOT NULL, other INTEGER NOT NULL);
CREATE TABLE texts (id INTEGER PRIMARY KEY, text TEXT NOT NULL);
CREATE TABLE sessions (sample INTEGER NOT NULL, pid INTEGER NOT NULL, user TEXT NOT NULL,
    database TEXT NOT NULL, application TEXT NOT NULL, client TEXT NOT NULL, state TEXT NOT NULL,
    wait_type TEXT NOT NULL, wait_event TEXT NOT NULL, started_at REAL, blocked_by TEXT NOT NULL,
    query INTEGER NOT NULL, query_shortened INTEGER NOT NULL, query_cut_by_server INTEGER NOT NULL,
    backend_start_us INTEGER, user_id INTEGER, backend_type TEXT NOT NULL);
CREATE TABLE session_ends (sample INTEGER NOT NULL, pid INTEGER NOT NULL);
CREATE TABLE databases (sample INTEGER NOT NULL, name TEXT NOT NULL, bytes INTEGER NOT NULL,
    xact_commit INTEGER NOT NULL, blocks_hit INTEGER NOT NULL, blocks_read INTEGER NOT NULL,
    size_visible INTEGER NOT NULL);
CREATE TABLE tables (sample INTEGER NOT NULL, name TEXT NOT NULL, total_bytes INTEGER NOT NULL,
    heap_bytes INTEGER NOT NULL, index_bytes INTEGER NOT NULL, estimated_rows INTEGER NOT NULL);
INSERT INTO meta VALUES ('format', '1'), ('host', '/run/old'), ('database', 'shop'), ('user', 'watcher');
INSERT INTO samples VALUES (1, 1800000000, 1500, 1000, '14.9', 60, 0, NULL, 3, 100, 3, 2, 0, 1, 1, 1),
                           (2, 1800000002, 1500, 1002, '14.9', 62, 0, NULL, 3, 100, 3, 1, 0, 1, 0, 1);
INSERT INTO users VALUES (1, 'app', 2, 0, 1, 0, 0), (2, 'app', 1, 0, 1, 0, 0);
INSERT INTO texts VALUES (1, 'update a'), (2, 'update b');
INSERT INTO sessions VALUES
    (1, 4242, 'app', 'shop', 'psql', '10.0.0.7', 'idle in transaction', 'Client', 'ClientRead', 990, '[]', 1,
     0, 0, NULL, 16384, ''),
    (1, 4243, 'app', 'shop', 'psql', '10.0.0.7', 'active', 'Lock', 'transactionid', 998, '[4242]', 2, 1, 0,
     NULL, 16384, '');
INSERT INTO session_ends VALUES (2, 4243);
INSERT INTO databases VALUES (1, 'shop', 8192, 70, 900, 100, 1);
)sql";

// The file is written from literal SQL, not by the recorder, so the check does not shift when the
// recorder's own tables change.
TEST_F(ReplayTest, ARecordingOfTheFirstFormatStillOpensWithoutTabFigures) {
    const std::string path = dir_ + "/old.sqlite";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, kFirstFormatFile, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    auto opened = Replay::open(path);
    ASSERT_TRUE(opened.ok()) << opened.error();
    Replay& r = *opened.value();
    EXPECT_EQ(r.target().host, "/run/old");
    ASSERT_EQ(r.size(), 2u);
    const auto first = r.at(0);
    ASSERT_EQ(first.backends.size(), 2u);
    EXPECT_EQ(first.backends[0].pid, 4242);
    EXPECT_EQ(first.backends[0].state, "idle in transaction");
    // The start is 990 and the first sample's server epoch 1000.
    EXPECT_EQ(first.backends[0].durationSeconds, 10.0);
    EXPECT_EQ(first.backends[1].blockedBy, (std::vector<std::int64_t>{4242}));
    EXPECT_EQ(first.backends[1].query, "update b");
    EXPECT_TRUE(first.backends[1].queryShortened);
    EXPECT_EQ(first.tabs, nullptr);
    // That format kept no rollbacks or temporary bytes.
    EXPECT_EQ(first.databases,
              (std::vector<monitor::DatabaseStat>{{"shop", 8192, 70, 900, 100, true, 0, 0}}));
    // This samples table has no counter columns, so the totals must be absent and not zero.
    EXPECT_EQ(first.totals, std::nullopt);
    const auto second = r.at(1);
    // 4243 has an end at sample 2. 4242 has no row there, so its row from sample 1 still stands.
    ASSERT_EQ(second.backends.size(), 1u);
    // Same start of 990, now against epoch 1002.
    EXPECT_EQ(second.backends[0].durationSeconds, 12.0);
    EXPECT_EQ(r.figuresAt(1), nullptr);
}

// Turns a current recording into an older one by rebuilding the `sessions` view without its last
// two columns. The rows beneath are untouched, so everything but those two values must still
// match.
TEST_F(ReplayTest, ARecordingMadeBeforePortsAndLeadersWereKeptStillReplays) {
    const std::string path = record(5);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The sessions as a recorder that kept neither column made them.
    sqlite3_stmt* view = nullptr;
    // sqlite_master keeps the statement that created the view, so the test edits the recorder's
    // own definition and need not repeat it.
    ASSERT_EQ(
        sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE name = 'sessions'", -1, &view, nullptr),
        SQLITE_OK);
    ASSERT_EQ(sqlite3_step(view), SQLITE_ROW);
    // The text belongs to the statement and is gone after finalize, so it is copied into a string
    // first.
    std::string sql = reinterpret_cast<const char*>(sqlite3_column_text(view, 0));
    sqlite3_finalize(view);
    const std::string kept = ", r.client_port, r.leader_pid";
    // Ends the test with the view's text in the message if its wording has changed; erase would
    // otherwise throw on npos.
    ASSERT_NE(sql.find(kept), std::string::npos) << sql;
    sql.erase(sql.find(kept), kept.size());
    ASSERT_EQ(sqlite3_exec(db, ("DROP VIEW sessions; " + sql).c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
    auto opened = Replay::open(path);
    ASSERT_TRUE(opened.ok()) << opened.error();
    for (int n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        auto want = byPid(sample(n).backends);
        // The expected sessions are built with ports and, at n = 4, a leader, which such a file
        // cannot give back.
        for (auto& b : want) b.clientPort = b.leaderPid = std::nullopt;
        EXPECT_EQ(byPid(opened.value()->at(static_cast<std::size_t>(n)).backends), want);
    }
}

// Covers four refusals: a missing file, a file that is no database, a database without the
// recording's tables, and a recording without samples.
TEST_F(ReplayTest, WhatIsNotARecordingIsRefusedWithAReason) {
    const std::string text = dir_ + "/notes.txt";
    std::ofstream(text) << "not a database at all, just some words that go on for a while";
    const std::string other = dir_ + "/other.sqlite";
    sqlite3* db = nullptr;
    sqlite3_open(other.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE t (x)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const std::string empty = dir_ + "/empty.sqlite";
    // The recorder is a temporary, gone at the end of this statement, so the file is a recording
    // to which no sample was added.
    ASSERT_TRUE(Recorder::create(empty, {"h", "d", "u"}).ok());
    for (const std::string& path : {dir_ + "/missing.sqlite", text, other, empty}) {
        const auto r = Replay::open(path);
        EXPECT_FALSE(r.ok()) << path;
        if (!r.ok()) {
            // Searching backwards from position 0 can match only at the start, so this checks that
            // the error begins with the path.
            EXPECT_EQ(r.error().rfind(path + ": ", 0), 0u) << r.error();
        }
    }
    // The empty recording must be refused for having no sample and not as something other than a
    // recording.
    EXPECT_NE(Replay::open(empty).error().find("no sample"), std::string::npos);
}

}  // namespace
}  // namespace quillmoor::record
