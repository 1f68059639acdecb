// What the server is busy with, read from a running server: top statements, progress of long
// commands, replication slots and transaction-ID ages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cluster_facts.hpp"
#include "live/screen/lock_tree_tab.hpp"
#include "monitor/locks.hpp"
#include "monitor/process_usage.hpp"
#include "monitor/progress.hpp"
#include "monitor/replication.hpp"
#include "monitor/sampler.hpp"
#include "monitor/statements.hpp"
#include "monitor/wraparound.hpp"
#include "platform/pg/connection.hpp"
#include "server_helpers.hpp"

namespace quillmoor::monitor {
namespace {
namespace pg = platform::pg;
using testing::cell;
using testing::clusterFact;
using namespace std::chrono_literals;

// Limit handed to the samplers for one reading. It is separate from the ten-second deadline in
// readUntil, which bounds a whole series of readings.
constexpr auto timeout = 2000ms;

// The host is a directory, so libpq connects through the Unix socket in it and the port picks the
// socket's file name. The directory is quoted but the database name is not, so a name passed here
// must hold no spaces or quotes.
pg::ConnectSettings adminIn(const std::string& database) {
    pg::ConnectSettings settings;
    settings.conninfo = "host='" + clusterFact("socket_dir") + "' port=5432 dbname=" + database;
    settings.extra = {{"user", clusterFact("admin_user")}, {"password", ""}, {"application_name", "qm-diag"}};
    return settings;
}

pg::Connection connect(const std::string& database = clusterFact("database")) {
    return testing::connect(adminIn(database));
}

// The returned function keeps a reference, so the connection must outlive it. It runs on that same
// connection, which therefore must not be busy with a statement in another thread at the time.
Exec execOn(pg::Connection& conn) {
    return [&conn](std::string_view sql) { return conn.exec(sql); };
}

// The server gives its version as one number, 14.5 as 140005, so the tests can compare it with
// bounds such as 130000 or 140000.
int versionOf(pg::Connection& conn) { return std::stoi(cell(conn, "show server_version_num")); }

// Polls `read` until `wanted` holds, for at most ten seconds; the last reading comes back.
template <typename T>
T readUntil(const std::function<T()>& read, const std::function<bool(const T&)>& wanted) {
    // The deadline is tested only after a reading, so `read` runs at least once. When time runs
    // out the value comes back although `wanted` is false, which is why callers check the result
    // again instead of trusting the wait.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        T value = read();
        if (wanted(value) || std::chrono::steady_clock::now() > deadline) return value;
        std::this_thread::sleep_for(20ms);
    }
}

// A connection as a role of one test alone, so that its statements are told apart by their user
// even when the extension cannot give their texts.
pg::Connection worker(const std::string& workerRole) {
    // The role name goes into the SQL both as a literal and as a bare identifier. It must be a
    // plain lower-case name: the server folds a bare name to lower case, and the lookup in
    // pg_roles would then miss a role given with capitals.
    pg::Connection admin = connect();
    // The statements travel as one string, which the server runs as a single transaction. The
    // advisory lock is thus held until the role is committed, and a second test process waits,
    // then finds the role there instead of failing on a duplicate.
    cell(admin,
         std::string("SET client_min_messages = warning; SELECT pg_advisory_xact_lock(7413); DO $$ BEGIN "
                     "IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '") +
             workerRole + "') THEN CREATE ROLE " + workerRole +
             " LOGIN PASSWORD 'diag-pw'; END IF; END $$; SELECT 1");
    pg::ConnectSettings settings = adminIn(clusterFact("database"));
    // This replaces the whole list set by adminIn, so the administrator's user and empty password
    // do not stay beside the worker's.
    settings.extra = {{"user", workerRole}, {"password", "diag-pw"}, {"application_name", "qm-diag-worker"}};
    auto conn = pg::Connection::open(settings);
    if (!conn) throw std::runtime_error(conn.error());
    return std::move(conn).value();
}

// The rate of the worker's statement between two readings, run `calls` times between them.
void expectCallRate(pg::Connection& watcher, pg::Connection& work, const std::string& workerRole, int calls) {
    // A failed ASSERT leaves only this function, not the test that called it. Both tests therefore
    // call it as their last step.
    const auto source = findStatementsSource(execOn(watcher), timeout);
    ASSERT_TRUE(source) << source.error();
    ASSERT_EQ(source.value().state, StatementsSource::State::Ready);
    const int version = versionOf(watcher);
    // Run before the first reading too: with more statements than the list holds (a full test
    // run), a statement first seen in the second reading has no honest rate.
    for (int i = 0; i < 5; ++i) cell(work, "SELECT pg_sleep(0.001), 'qm-diag-hot' AS marker");
    // Both readings take up to 500 statements from the same source, so that the worker's statement
    // can be matched between them.
    auto before = sampleStatements(execOn(watcher), source.value(), version, 500, timeout);
    ASSERT_TRUE(before) << before.error();
    for (int i = 0; i < calls; ++i) cell(work, "SELECT pg_sleep(0.001), 'qm-diag-hot' AS marker");
    auto after = sampleStatements(execOn(watcher), source.value(), version, 500, timeout);
    ASSERT_TRUE(after) << after.error();

    // The rate comes from comparing the two readings, so the earlier one goes first.
    const auto rates = statementRates(before.value(), after.value());
    const StatementRate* hot = nullptr;
    // The five warm-up runs push the total above `calls`: with 60 calls the entry stands at 65 or
    // more, and higher still if the server has kept figures from an earlier run. Other statements
    // of the same role with fewer runs are passed over.
    for (const auto& r : rates)
        if (r.now.user == workerRole && r.now.calls > calls) hot = &r;
    ASSERT_NE(hot, nullptr);
    // The span is taken from the server's clock as stored in the two readings, not from the test's
    // own. Multiplying the rate by it gives the count back: 60 calls in 0.2 s are 300 per second,
    // and 300 times 0.2 is 60. The tolerance of 0.5 lets no whole call go missing.
    const double seconds = after.value().serverEpochSeconds - before.value().serverEpochSeconds;
    EXPECT_NEAR(hot->callsPerSecond * seconds, calls, 0.5);
    // The mean is optional, so its presence is asserted before it is dereferenced.
    ASSERT_TRUE(hot->meanMs);
    EXPECT_GE(*hot->meanMs, 1.0);  // each call sleeps a millisecond
    EXPECT_EQ(hot->now.database, clusterFact("database"));
    // The texts can be read unless a test beside this one left a text no encoding can take.
    if (hot->now.query.rfind("(text not readable", 0) != 0) {
        EXPECT_NE(hot->now.query.find("marker"), std::string::npos) << hot->now.query;
    }
}

TEST(Diagnosis, AStatementRunManyTimesTopsTheStatementsWithItsCallRate) {
    pg::Connection watcher = connect();
    // Each test that measures a rate has its own role, so the two can run side by side without
    // adding to each other's counts.
    pg::Connection work = worker("qm_diag_worker1");
    expectCallRate(watcher, work, "qm_diag_worker1", 60);
}

TEST(Diagnosis, AStatementTextOfAnotherEncodingLeavesTheFiguresReadable) {
    pg::Connection admin = connect();
    cell(admin, "SET client_min_messages = warning; SELECT pg_advisory_xact_lock(7414); SELECT 1");
    // CREATE DATABASE is refused inside a transaction block or a DO block, so the name is looked
    // up by a query of its own here. template0 is needed because the server accepts an encoding
    // and locale that differ from the template's only when copying from it.
    if (cell(admin, "SELECT count(*) FROM pg_database WHERE datname = 'qm_diag_ascii'") == "0")
        cell(admin,
             "CREATE DATABASE qm_diag_ascii ENCODING 'SQL_ASCII' LC_COLLATE 'C' LC_CTYPE 'C' "
             "TEMPLATE template0");
    pg::ConnectSettings ascii = adminIn("qm_diag_ascii");
    // With SQL_ASCII on both sides the server converts nothing, so the bytes 0xff and 0xfe, which
    // cannot occur in UTF-8, reach it unchanged.
    ascii.extra.push_back({"client_encoding", "SQL_ASCII"});
    auto odd = pg::Connection::open(ascii);
    ASSERT_TRUE(odd) << odd.error();
    // Kept by the extension as it came: no UTF-8 database can be given it.
    cell(odd.value(), "SELECT 'qm-diag-odd \xff\xfe' AS latin");
    // Every reading of the shared server would go without texts while that one stays: other
    // tests look for theirs, so it goes when this test ends, however it ends.
    struct Forget {
        // Locals are destroyed in reverse order, so this runs after `work` and `watcher` have
        // closed, and also when an exception from one of the calls below unwinds the test.
        ~Forget() { testing::forgetUnconvertibleStatementTexts(); }
    } forget;
    pg::Connection watcher = connect();
    pg::Connection work = worker("qm_diag_worker2");
    // The call count and mean must come out right even while the odd text is stored. Only the
    // check on the text itself is skipped when the sampler reports it as unreadable.
    expectCallRate(watcher, work, "qm_diag_worker2", 20);
}

TEST(Diagnosis, ADatabaseWithoutTheExtensionSaysHowToAddIt) {
    pg::Connection conn = connect("qm_scram");
    const auto source = findStatementsSource(execOn(conn), timeout);
    // A missing extension is not an error of the lookup: it succeeds and reports a state. The
    // error, with the advice in it, comes from sampling with that source.
    ASSERT_TRUE(source) << source.error();
    EXPECT_EQ(source.value().state, StatementsSource::State::NotInstalled);
    const auto sample = sampleStatements(execOn(conn), source.value(), versionOf(conn), 50, timeout);
    ASSERT_FALSE(sample);
    EXPECT_NE(sample.error().find("CREATE EXTENSION pg_stat_statements"), std::string::npos);
}

TEST(Diagnosis, AnIndexBuildWaitingOnAnOldSnapshotShowsItsCommandPhaseAndTable) {
    pg::Connection admin = connect();
    // IF NOT EXISTS alone does not keep two sessions from colliding when they create the same
    // table at once. The advisory lock, held to the end of the string's transaction, makes them
    // take turns.
    cell(admin,
         "SET client_min_messages = warning; SELECT pg_advisory_xact_lock(7412); "
         "CREATE TABLE IF NOT EXISTS diag_build (id int); SELECT 1");
    pg::Connection holder = connect();
    pg::Connection builder = connect();
    // The process ID is asked for now because the connection is taken up by the build from the
    // next step until build.get() returns.
    const std::string builderPid = cell(builder, "SELECT pg_backend_pid()");
    // A concurrent build waits for every transaction older than it: an open snapshot holds it
    // in a known phase for as long as the test needs.
    cell(holder, "BEGIN ISOLATION LEVEL REPEATABLE READ; SELECT count(*) FROM diag_build");
    // The build blocks, so it needs a thread of its own. The lambda holds `builder` by reference,
    // and no other statement may use that connection until the future is ready.
    auto build = std::async(std::launch::async, [&builder] {
        // The process ID in the index name gives each test process an index of its own. With a
        // shared name, IF NOT EXISTS would skip the build once the index was there, and no
        // progress would appear.
        auto r = builder.exec("CREATE INDEX CONCURRENTLY IF NOT EXISTS diag_build_" +
                              std::to_string(::getpid()) + " ON diag_build (id)");
        return r ? std::string("ok") : r.error();
    });
    const int version = versionOf(admin);
    // The build may not have started at the first readings, or may be in another phase, so the
    // poll asks for both the builder's process and a waiting phase.
    const auto sample = readUntil<ProgressSample>(
        [&] {
            auto s = sampleProgress(execOn(admin), version, timeout);
            if (!s) throw std::runtime_error(s.error());
            return s.value();
        },
        [&](const ProgressSample& s) {
            for (const auto& p : s.commands)
                if (std::to_string(p.pid) == builderPid && p.phase.find("waiting") != std::string::npos)
                    return true;
            return false;
        });
    // The build cannot finish while the holder's snapshot is open. The commit has to come before
    // build.get(), which would otherwise wait without end.
    cell(holder, "COMMIT");
    EXPECT_EQ(build.get(), "ok");

    const Progress* found = nullptr;
    // The entry is searched for by process ID, since the sample may also list commands that other
    // tests are running.
    for (const auto& p : sample.commands)
        if (std::to_string(p.pid) == builderPid) found = &p;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->command, "CREATE INDEX CONCURRENTLY");
    EXPECT_EQ(found->relation, "public.diag_build");  // the sampling path names every schema
    EXPECT_NE(found->phase.find("waiting"), std::string::npos) << found->phase;
    EXPECT_EQ(found->database, clusterFact("database"));
    EXPECT_GT(sample.serverEpochSeconds, 0);
}

TEST(Diagnosis, NothingRunningStillGivesTheServerClock) {
    pg::Connection admin = connect("qm_scram");
    // The list of commands is left unchecked, because tests beside this one may have builds under
    // way. What is required is that the sample succeeds and carries a clock.
    const auto sample = sampleProgress(execOn(admin), versionOf(admin), timeout);
    ASSERT_TRUE(sample) << sample.error();
    EXPECT_GT(sample.value().serverEpochSeconds, 0);
}

TEST(Diagnosis, AReservedSlotShowsItsRetainedWalOnAPrimaryWithoutStandbys) {
    pg::Connection admin = connect();
    const std::string slot = "qm_diag_slot_" + std::to_string(::getpid());
    // The second argument, true, reserves WAL at once. Without it the slot has no restart position
    // until a consumer connects, and there would be no retained amount to check.
    cell(admin, "SELECT pg_create_physical_replication_slot('" + slot + "', true)");
    auto sample = sampleReplication(execOn(admin), versionOf(admin), timeout);
    // Dropped before the first assertion, so that a failed check does not leave behind a slot that
    // makes the server keep its WAL.
    cell(admin, "SELECT pg_drop_replication_slot('" + slot + "')");
    ASSERT_TRUE(sample) << sample.error();
    EXPECT_FALSE(sample.value().standby);
    EXPECT_FALSE(sample.value().position);
    const ReplicationSlot* found = nullptr;
    // Slots belong to the whole server, so the list may include others; the name with the process
    // ID picks out this test's own.
    for (const auto& s : sample.value().slots)
        if (s.name == slot) found = &s;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->type, "physical");
    EXPECT_FALSE(found->active);
    ASSERT_TRUE(found->retainedBytes);
    EXPECT_GE(*found->retainedBytes, 0);
    // The slot's WAL status is reported from version 13 on; before, the panel has none to show.
    EXPECT_EQ(found->walStatus, versionOf(admin) >= 130000 ? "reserved" : "");
}

TEST(Diagnosis, DatabaseAgesAndTheOpenSnapshotHoldingTheHorizonBack) {
    pg::Connection admin = connect();
    pg::Connection holder = connect();
    const std::string holderPid = cell(holder, "SELECT pg_backend_pid()");
    // REPEATABLE READ keeps the snapshot of the first query until the transaction ends. Under READ
    // COMMITTED it would be released after the SELECT, and the idle holder would no longer hold
    // the horizon back.
    cell(holder, "BEGIN ISOLATION LEVEL REPEATABLE READ; SELECT count(*) FROM pg_class");
    // txid_current() forces a transaction ID to be assigned, which a plain SELECT would not do, so
    // the counter really moves on.
    cell(admin, "SELECT txid_current()");  // one transaction later, the holder's snapshot is older
    auto sample = sampleWraparound(execOn(admin), 5, timeout);
    cell(holder, "COMMIT");
    ASSERT_TRUE(sample) << sample.error();
    // This is the server's default for autovacuum_freeze_max_age, so the test expects a cluster
    // that leaves the setting alone.
    EXPECT_EQ(sample.value().freezeMaxAge, 200'000'000);
    bool sawMain = false;
    for (const auto& d : sample.value().databases) {
        if (d.name == clusterFact("database")) sawMain = true;
        EXPECT_GT(d.age, 0) << d.name;
    }
    EXPECT_TRUE(sawMain);
    EXPECT_FALSE(sample.value().tables.empty());
    // The 5 passed to sampleWraparound is the upper limit for the tables listed.
    EXPECT_LE(sample.value().tables.size(), 5u);
    ASSERT_TRUE(sample.value().oldestBackendXminAge);
    // The one transaction ID used after the holder's snapshot makes its age at least 1. An older
    // snapshot in another session can only raise the figure, so no exact value is expected.
    EXPECT_GE(*sample.value().oldestBackendXminAge, 1);
}

TEST(Diagnosis, AWaitNamesTheModeAndTableAndTheHolderShowsItsGrantedLock) {
    pg::Connection admin = connect();
    const std::string table = "diag_locked_" + std::to_string(::getpid());
    cell(admin, "CREATE TABLE IF NOT EXISTS " + table + " (id int)");
    pg::Connection holder = connect();
    pg::Connection waiter = connect();
    const std::int64_t holderPid = std::stoll(cell(holder, "SELECT pg_backend_pid()"));
    const std::int64_t waiterPid = std::stoll(cell(waiter, "SELECT pg_backend_pid()"));
    // ACCESS EXCLUSIVE is the one table lock mode that conflicts with the AccessShareLock of a
    // plain SELECT; under a weaker mode the waiter would run straight through.
    cell(holder, "BEGIN; LOCK TABLE " + table + " IN ACCESS EXCLUSIVE MODE; SELECT 1");
    auto blocked = std::async(std::launch::async, [&] {
        auto r = waiter.exec("SELECT count(*) FROM " + table);
        return r ? std::string("ok") : r.error();
    });
    const int version = versionOf(admin);
    // Without a process ID the sampler is asked about the waits of all sessions, and the poll ends
    // once the waiter's is among them.
    const auto awaited = readUntil<std::vector<LockInfo>>(
        [&] {
            auto s = sampleLocks(execOn(admin), version, std::nullopt, timeout);
            if (!s) throw std::runtime_error(s.error());
            return s.value();
        },
        [&](const std::vector<LockInfo>& locks) { return awaitedBy(locks, waiterPid) != nullptr; });
    // Asked for one process this time, and while its transaction is still open: the commit that
    // follows releases the lock this reading has to show.
    auto held = sampleLocks(execOn(admin), version, holderPid, timeout);
    cell(holder, "COMMIT");
    EXPECT_EQ(blocked.get(), "ok");
    // DROP TABLE needs an exclusive lock itself, so it comes after the holder has committed and
    // the waiter has finished.
    cell(admin, "DROP TABLE " + table);

    // Looked up again because the poll may have ended at its deadline without a wait. The pointer
    // leads into `awaited`, which must stay alive and unchanged while it is used.
    const LockInfo* wait = awaitedBy(awaited, waiterPid);
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(wait->mode, "AccessShareLock");
    EXPECT_EQ(wait->object, "public." + table);
    // The server records the start of a lock wait from version 14 on; before that the duration
    // must be absent, not zero.
    EXPECT_EQ(wait->waitingSeconds.has_value(), version >= 140000);
    ASSERT_TRUE(held) << held.error();
    bool sawExclusive = false;
    for (const auto& lock : held.value()) {
        EXPECT_EQ(lock.pid, holderPid);
        if (lock.object == "public." + table && lock.mode == "AccessExclusiveLock" && lock.granted)
            sawExclusive = true;
    }
    EXPECT_TRUE(sawExclusive);
}

TEST(Diagnosis, ABusyBackendBurnsItsCoreAndAnIdleOneDoesNot) {
    pg::Connection watcher = connect();
    pg::Connection busy = connect();
    pg::Connection idle = connect();
    const std::int64_t busyPid = std::stoll(cell(busy, "SELECT pg_backend_pid()"));
    const std::int64_t idlePid = std::stoll(cell(idle, "SELECT pg_backend_pid()"));
    const ProcessTable table;
    // Backends are children of the postmaster, so the process ID of one backend leads to it. The
    // process table is that of the local machine, so the server must run on the same one.
    const auto postmaster = table.postmasterOf(std::stoll(cell(watcher, "SELECT pg_backend_pid()")));
    ASSERT_TRUE(postmaster);
    auto work = std::async(std::launch::async, [&busy] {
        // The count is made far longer than the measurement needs; it is ended by the cancel
        // below, not by reaching its last row.
        auto r = busy.exec("SELECT count(*) FROM generate_series(1, 400000000)");
        return r ? std::string("ok") : r.error();
    });
    // The thread may not have sent its statement yet. Measuring before the backend is active would
    // count idle time into the busy figure.
    ASSERT_TRUE(readUntil<bool>(
        [&] {
            return cell(watcher, "SELECT state FROM pg_stat_activity WHERE pid = " +
                                     std::to_string(busyPid)) == "active";
        },
        [](bool active) { return active; }));
    // Seconds on a clock that does not jump. Its zero point has no meaning, so only the difference
    // between two readings may be used.
    const auto seconds = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    const auto before = readUsage(table, *postmaster, {busyPid, idlePid, 1}, seconds());
    std::this_thread::sleep_for(400ms);  // the span measured, not an order of events
    const auto after = readUsage(table, *postmaster, {busyPid, idlePid, 1}, seconds());
    // Cancelled before any check on the figures, so the long count does not go on. The result of
    // work.get() is ignored because a cancelled statement comes back as an error.
    cell(watcher, "SELECT pg_cancel_backend(" + std::to_string(busyPid) + ")");
    work.get();

    EXPECT_EQ(after.processes.count(1), 0u);  // pid 1 is no backend of this server
    const auto usage = usageBetween(before, after);
    ASSERT_EQ(usage.count(busyPid), 1u);
    ASSERT_EQ(usage.count(idlePid), 1u);
    // Over a span of about 400 ms, 40 percent of a core is 160 ms of processor time and 10 percent
    // is 40 ms. The wide gap leaves room for a loaded machine on which the busy backend does not
    // get a whole core.
    EXPECT_GT(usage.at(busyPid).cpuPercent, 40);
    EXPECT_LT(usage.at(idlePid).cpuPercent, 10);
    EXPECT_GT(usage.at(busyPid).residentBytes, 0);
}

TEST(Diagnosis, AQueryTextWithBackslashesIsSampledAsItStands) {
    pg::Connection watcher = connect();
    pg::Connection odd = connect();
    const std::int64_t pid = std::stoll(cell(odd, "SELECT pg_backend_pid()"));
    // Lone backslashes, as a plain literal holds them: read as bytea input they would not parse.
    const std::string text = "SELECT '\\q \\x4 \\\\' AS odd, pg_sleep(30)";
    auto running = std::async(std::launch::async, [&odd, &text] {
        auto r = odd.exec(text);
        return r ? std::string("ok") : r.error();
    });
    const auto snapshot = readUntil<Snapshot>(
        [&] {
            auto s = takeSnapshot(execOn(watcher), false);
            if (!s) throw std::runtime_error(s.error());
            return s.value();
        },
        [&](const Snapshot& s) {
            // The state matters as well as the process: an idle session still shows its previous
            // statement, here the query for its process ID.
            for (const auto& b : s.backends)
                if (b.pid == pid && b.state == "active") return true;
            return false;
        });
    // Ends the thirty-second sleep early; the error this gives the running statement is expected
    // and not looked at.
    cell(watcher, "SELECT pg_cancel_backend(" + std::to_string(pid) + ")");
    running.get();
    const Backend* found = nullptr;
    for (const auto& b : snapshot.backends)
        if (b.pid == pid) found = &b;
    ASSERT_NE(found, nullptr);
    // After C++ has resolved its escapes, the literal sent is '\q \x4 \\'. The whole text must
    // come back with the same backslashes, neither doubled nor dropped.
    EXPECT_EQ(found->query, text);
}

// The sessions and the awaited locks of one moment, which the tree's lines point into.
struct TreeReading {
    // The lines returned by below() hold pointers into these two members, so the reading must
    // outlive the lines and stay unchanged while they are used.
    Snapshot snapshot;
    std::vector<LockInfo> locks;

    // The lines of `head`'s tree: its root and everything drawn below it, up to the next root.
    std::vector<live::screen::LockTreeLine> below(std::int64_t head) const {
        std::vector<live::screen::LockTreeLine> out;
        for (const auto& line : live::screen::lockTreeLines(snapshot, &locks)) {
            // The order of the three tests matters. Take root 7 with child 8, then root 9, and ask
            // for 9: 7 is skipped as another root, 8 is dropped because nothing is collected yet,
            // 9 is taken with its children, and the next root ends the loop. If `head` is not a
            // root, the result is empty.
            if (line.row.depth == 0 && !out.empty()) break;
            if (line.row.depth == 0 && line.row.pid != head) continue;
            if (line.row.depth == 0 || !out.empty()) out.push_back(line);
        }
        return out;
    }
};

// Reads the sessions and locks until `head` holds up `behind` sessions (tests beside this one
// may have trees of their own).
TreeReading readTree(pg::Connection& watcher, std::int64_t head, std::size_t behind) {
    const int version = versionOf(watcher);
    return readUntil<TreeReading>(
        [&] {
            TreeReading r;
            // Sessions are read before locks. The tests release nothing until the reading is back,
            // so a wait visible in the sessions still stands when the locks are read.
            auto s = takeSnapshot(execOn(watcher), false);
            if (!s) throw std::runtime_error(s.error());
            r.snapshot = std::move(s).value();
            auto l = sampleLocks(execOn(watcher), version, std::nullopt, timeout);
            if (!l) throw std::runtime_error(l.error());
            r.locks = std::move(l).value();
            return r;
        },
        [&](const TreeReading& r) {
            const auto lines = r.below(head);
            // The count covers indirect waiters too, so a chain of three gives 3 at its head. The
            // test for emptiness must come first, as front() on an empty vector is undefined.
            return !lines.empty() && lines.front().row.waitingBehind == behind;
        });
}

std::future<std::string> runAsync(pg::Connection& conn, const std::string& sql) {
    // The SQL is copied because the caller's string may be a temporary that is gone before the
    // thread reads it. The connection is held by reference and must stay in place until the future
    // is ready.
    return std::async(std::launch::async, [&conn, sql] {
        auto r = conn.exec(sql);
        return r ? std::string("ok") : r.error();
    });
}

TEST(Diagnosis, AChainOfDepthThreeIsOneTreeEachWaiterUnderTheSessionItWaitsFor) {
    pg::Connection admin = connect();
    const std::string base = "diag_chain_" + std::to_string(::getpid()) + "_";
    for (const char* t : {"a", "b", "c"}) cell(admin, "CREATE TABLE IF NOT EXISTS " + base + t + " (id int)");
    pg::Connection head = connect();
    std::vector<pg::Connection> links;
    // The vector is filled completely before any thread takes a reference to an element; a later
    // push_back could move the connections away from under them.
    for (int i = 0; i < 3; ++i) links.push_back(connect());
    // The head comes first and the links follow in order, so that pids[i] is the session expected
    // on line i of the tree.
    std::vector<std::int64_t> pids{std::stoll(cell(head, "SELECT pg_backend_pid()"))};
    for (auto& link : links) pids.push_back(std::stoll(cell(link, "SELECT pg_backend_pid()")));

    // Each link holds the next table, then waits for the one the session before it holds.
    cell(head, "BEGIN; LOCK TABLE " + base + "a IN ACCESS EXCLUSIVE MODE; SELECT 1");
    cell(links[0], "BEGIN; LOCK TABLE " + base + "b IN ACCESS EXCLUSIVE MODE; SELECT 1");
    cell(links[1], "BEGIN; LOCK TABLE " + base + "c IN ACCESS EXCLUSIVE MODE; SELECT 1");
    std::vector<std::future<std::string>> runs;
    // Link 0 reads table a, held by the head; link 1 reads b, held by link 0; link 2 reads c, held
    // by link 1.
    for (int i = 0; i < 3; ++i)
        runs.push_back(runAsync(links[static_cast<std::size_t>(i)],
                                "SELECT count(*) FROM " + base + std::string(1, static_cast<char>('a' + i))));
    const TreeReading reading = readTree(admin, pids[0], 3);
    const auto lines = reading.below(pids[0]);

    // Released from the head down, each link ending its transaction once its wait is over.
    cell(head, "COMMIT");
    // Run i can end only after the session before it has committed, and a link's connection is
    // free for COMMIT only after its own run has returned. The last link opened no transaction, so
    // it has none to end.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(runs[i].get(), "ok");
        if (i < 2) cell(links[i], "COMMIT");
    }
    for (const char* t : {"a", "b", "c"}) cell(admin, "DROP TABLE " + base + t);

    struct Expected {
        int depth;
        std::size_t behind;
        const char* awaited;  // the table it waits for; none for the head
    };
    // Depth, waiters behind and awaited table for each line, from the head down: with each step
    // the depth grows by one and one session fewer is left behind.
    const Expected expected[] = {{0, 3, nullptr}, {1, 2, "a"}, {2, 1, "b"}, {3, 0, "c"}};
    ASSERT_EQ(lines.size(), 4u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i));
        EXPECT_EQ(lines[i].row.pid, pids[i]);
        EXPECT_EQ(lines[i].row.depth, expected[i].depth);
        EXPECT_EQ(lines[i].row.waitingBehind, expected[i].behind);
        // Each table here has a single holder, so no waiter has a second blocker, and the chain
        // ends at a head that waits for nothing.
        EXPECT_FALSE(lines[i].row.severalBlockers);
        EXPECT_FALSE(lines[i].row.inCycle);
        ASSERT_NE(lines[i].backend, nullptr);
        if (expected[i].awaited == nullptr) {
            EXPECT_EQ(lines[i].awaits, nullptr);
        } else {
            ASSERT_NE(lines[i].awaits, nullptr);
            EXPECT_EQ(lines[i].awaits->mode, "AccessShareLock");
            EXPECT_EQ(lines[i].awaits->object, "public." + base + expected[i].awaited);
        }
    }
}

TEST(Diagnosis, APileUpOfThirtyBehindOneIdleTransactionIsOneRootWithThirtyChildren) {
    pg::Connection admin = connect();
    const std::string table = "diag_pile_" + std::to_string(::getpid());
    cell(admin, "CREATE TABLE IF NOT EXISTS " + table + " (id int)");
    pg::Connection holder = connect();
    const std::int64_t holderPid = std::stoll(cell(holder, "SELECT pg_backend_pid()"));
    // With the admin and the holder this test keeps 32 connections open at once, which the
    // server's connection limit must allow beside the other tests.
    constexpr std::size_t pile = 30;
    std::vector<pg::Connection> waiters;
    std::set<std::int64_t> waiterPids;
    for (std::size_t i = 0; i < pile; ++i) {
        waiters.push_back(connect());
        waiterPids.insert(std::stoll(cell(waiters.back(), "SELECT pg_backend_pid()")));
    }
    cell(holder, "BEGIN; LOCK TABLE " + table + " IN ACCESS EXCLUSIVE MODE; SELECT 1");
    std::vector<std::future<std::string>> runs;
    for (auto& waiter : waiters) runs.push_back(runAsync(waiter, "SELECT count(*) FROM " + table));
    const TreeReading reading = readTree(admin, holderPid, pile);
    const auto lines = reading.below(holderPid);
    cell(holder, "COMMIT");
    // The readers' locks do not conflict with one another, so one commit frees all thirty and the
    // futures can be collected in any order.
    for (auto& run : runs) EXPECT_EQ(run.get(), "ok");
    cell(admin, "DROP TABLE " + table);

    ASSERT_EQ(lines.size(), pile + 1);
    EXPECT_EQ(lines[0].row.depth, 0);
    EXPECT_EQ(lines[0].row.waitingBehind, pile);
    ASSERT_NE(lines[0].backend, nullptr);
    // LOCK TABLE has finished but its transaction is open: the root is running nothing and still
    // blocks the others.
    EXPECT_EQ(lines[0].backend->state, "idle in transaction");
    std::set<std::int64_t> children;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        SCOPED_TRACE("pid " + std::to_string(lines[i].row.pid));
        children.insert(lines[i].row.pid);
        EXPECT_EQ(lines[i].row.depth, 1);
        EXPECT_EQ(lines[i].row.waitingBehind, 0u);
        EXPECT_FALSE(lines[i].row.severalBlockers);
        ASSERT_NE(lines[i].awaits, nullptr);
        EXPECT_EQ(lines[i].awaits->mode, "AccessShareLock");
        EXPECT_EQ(lines[i].awaits->object, "public." + table);
    }
    // The order of the children is not fixed, so they are compared as sets. Together with the
    // count of 31 lines, equality also shows that no waiter appears twice.
    EXPECT_EQ(children, waiterPids);
}

}  // namespace
}  // namespace quillmoor::monitor
