// The server sampler and the backend actions against a running server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "cluster_facts.hpp"
#include "live/screen/session_order.hpp"
#include "monitor/actions.hpp"
#include "monitor/sampler.hpp"
#include "platform/pg/connection.hpp"
#include "platform/pg/pool.hpp"
#include "server_helpers.hpp"

namespace quillmoor::monitor {
namespace {
namespace pg = platform::pg;
using testing::cell;
using testing::clusterFact;
using testing::connect;
using namespace std::chrono_literals;

// Roles of these tests alone, a pair per test (each runs in a process of its own, beside the
// others), so that sessions of tests running at the same time do not change the counts.
constexpr const char* password = "mon-pw";
// A second database that the fixture makes.
constexpr const char* otherDatabase = "qm_scram";
// SetUpTestSuite pastes these names unquoted into its SQL, so each must be a plain lower-case
// identifier. Two tests use qm_mon6_a: both find their session by pid and never compare that
// role's counts, so they can share it. A test that checks a role's UserStates needs a role no
// other test connects as.
const std::vector<std::string> testRoles = {"qm_mon1_a", "qm_mon1_b", "qm_mon2_a", "qm_mon2_b", "qm_mon5_a",
                                            "qm_mon5_b", "qm_mon6_a", "qm_mon7_a", "qm_mon8_a", "qm_mon9_a"};

// The host is a directory, so libpq connects through the Unix socket there. That is why the tests
// expect an empty client address and a client port of -1 for these sessions.
pg::ConnectSettings settingsFor(const std::string& user, const std::string& secret,
                                const std::string& app = "") {
    pg::ConnectSettings settings;
    settings.conninfo =
        "host='" + clusterFact("socket_dir") + "' port=5432 dbname=" + clusterFact("database");
    settings.extra = {{"user", user}, {"password", secret}, {"application_name", app}};
    return settings;
}

pg::ConnectSettings adminSettings() { return settingsFor(clusterFact("admin_user"), ""); }

// The administrator in another database of the cluster.
pg::ConnectSettings adminIn(const std::string& database) {
    // Only conninfo is replaced. The user, password and application name travel in extra, so they
    // stay as adminSettings set them.
    pg::ConnectSettings settings = adminSettings();
    settings.conninfo = "host='" + clusterFact("socket_dir") + "' port=5432 dbname=" + database;
    return settings;
}

// Ask for the pid before handing the connection to runInBackground, since a connection runs one
// statement at a time. The pid stays good for the whole life of the session.
std::int64_t pidOf(pg::Connection& conn) { return std::stoll(cell(conn, "select pg_backend_pid()")); }

// Runs a statement on its own thread; the future holds "ok" or the error text.
std::future<std::string> runInBackground(pg::Connection& conn, std::string sql) {
    // The connection is captured by reference and the SQL by value, so the connection must outlive
    // the future and must not be used elsewhere until the future is ready. A future from
    // std::async waits in its destructor: a test that leaves early on a failed check stays there
    // until the statement ends.
    return std::async(std::launch::async, [&conn, sql] {
        auto result = conn.exec(sql);
        return result ? std::string("ok") : result.error();
    });
}

// The pool is held by reference and must outlive the Exec. A test that needs several statements to
// reach the same session, for a transaction or a SHOW afterwards, takes the overload for a single
// connection instead.
Exec execOn(pg::Pool& pool) {
    return [&pool](std::string_view sql) { return pool.exec(sql); };
}

Exec execOn(pg::Connection& conn) {
    return [&conn](std::string_view sql) { return conn.exec(sql); };
}

// Samples until the snapshot satisfies `wanted`, for at most ten seconds; the last one comes back.
Snapshot sampleUntil(const Exec& exec, const std::function<bool(const Snapshot&)>& wanted,
                     const SampleOptions& options = {}) {
    // The clock is read after a sample has been judged, so at least one sample is taken. A timeout
    // is not reported: the caller gets the last snapshot whether or not it satisfies the
    // condition, and has to check again what it waited for. A sample that fails throws at once and
    // is not retried.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        auto snapshot = takeSnapshot(exec, false, options);
        if (!snapshot) throw std::runtime_error(snapshot.error());
        if (wanted(snapshot.value()) || std::chrono::steady_clock::now() > deadline) return snapshot.value();
        std::this_thread::sleep_for(20ms);
    }
}

// The pointer leads into the snapshot passed in and is valid only while that snapshot lives
// unchanged. A user with no sessions in the sample gives null.
const UserStates* userIn(const Snapshot& s, const std::string& user) {
    for (const UserStates& u : s.users)
        if (u.user == user) return &u;
    return nullptr;
}

const Backend* backendIn(const Snapshot& s, std::int64_t pid) {
    for (const Backend& b : s.backends)
        if (b.pid == pid) return &b;
    return nullptr;
}

// A pid can be given to a new backend once the old one is gone, so the start time and the user go
// with it. Either can be empty when the sampling role may not see it.
BackendIdentity identityOf(const Backend& b) { return BackendIdentity{b.pid, b.startedMicros, b.userId}; }

// The backend as the role behind `exec` samples it now.
BackendIdentity sampledIdentity(const Exec& exec, std::int64_t pid) {
    // The backend must be one the sampler lists, such as a running session or one that blocks
    // another. An idle session that blocks nobody has no row, so this would poll for the full ten
    // seconds and then throw.
    const Snapshot s = sampleUntil(exec, [&](const Snapshot& x) { return backendIn(x, pid) != nullptr; });
    const Backend* b = backendIn(s, pid);
    if (!b) throw std::runtime_error("pid " + std::to_string(pid) + " was never sampled");
    return identityOf(*b);
}

std::unique_ptr<pg::Pool> adminPool() {
    auto pool = pg::Pool::create(adminSettings());
    if (!pool) throw std::runtime_error(pool.error());
    return std::move(pool).value();
}

class Monitor : public ::testing::Test {
protected:
    // Every test process runs this against the same cluster, so each step must bear repeating:
    // roles and tables are made only when absent, and the one row of mon_lock is inserted only
    // once. The closing SELECT 1 gives cell a value to return.
    static void SetUpTestSuite() {
        pg::Connection admin = connect(adminSettings());
        // The advisory lock makes the test processes set up one after the other.
        std::string sql =
            "SET client_min_messages = warning; SELECT pg_advisory_xact_lock(7411); DO $$ BEGIN ";
        // CREATE ROLE has no IF NOT EXISTS form, hence the lookup in pg_roles inside a DO block.
        // The lookup and the creation are two steps, and the advisory lock keeps another process
        // from coming between them.
        for (const std::string& role : testRoles)
            sql += "IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '" + role + "') THEN CREATE ROLE " +
                   role + " LOGIN PASSWORD '" + password + "'; END IF; ";
        sql +=
            "END $$; "
            "CREATE TABLE IF NOT EXISTS mon_lock (id int PRIMARY KEY); "
            "INSERT INTO mon_lock VALUES (1) ON CONFLICT DO NOTHING; "
            "CREATE TABLE IF NOT EXISTS mon_held (id int); "
            "GRANT SELECT, UPDATE ON mon_lock TO qm_mon2_a, qm_mon2_b; "
            // Enough pages for a parallel scan of three processes, each page long to read
            // with a sleep per row.
            "CREATE TABLE IF NOT EXISTS mon_parallel AS SELECT generate_series(1, 2000) AS id; "
            "GRANT SELECT ON mon_parallel TO qm_mon9_a; "
            // Pages a vacuum slowed to a crawl takes seconds over; no autovacuum comes between.
            "CREATE TABLE IF NOT EXISTS mon_vacuum WITH (autovacuum_enabled = false) AS "
            "SELECT generate_series(1, 100000) AS id; "
            "SELECT 1";
        // The whole string goes out in one call and runs as one implicit transaction, so the
        // transaction-level advisory lock is held until the last statement is done and is then
        // released by itself.
        cell(admin, sql);
        // The table that the time-out test locks lives in another database, so that the disk
        // samples of the other tests never wait for it.
        pg::Connection other = connect(adminIn(otherDatabase));
        // Advisory locks belong to one database, so the same key here is a different lock from the
        // one taken in the main database. It orders only the set-ups that run in this second
        // database.
        cell(other,
             "SET client_min_messages = warning; SELECT pg_advisory_xact_lock(7411); CREATE TABLE IF NOT "
             "EXISTS mon_slow (id int PRIMARY KEY); SELECT 1");
    }
};

TEST_F(Monitor, SessionsOfTwoRolesWithTheirStatesAndCancelEndsAQuery) {
    const std::string roleA = "qm_mon1_a", roleB = "qm_mon1_b";
    pg::Connection aIdle = connect(settingsFor(roleA, password, "mon-a-idle"));
    pg::Connection aActive = connect(settingsFor(roleA, password, "mon-a-active"));
    pg::Connection aInXact = connect(settingsFor(roleA, password, "mon-a-xact"));
    pg::Connection bIdle1 = connect(settingsFor(roleB, password));
    pg::Connection bIdle2 = connect(settingsFor(roleB, password));
    pg::Connection bActive = connect(settingsFor(roleB, password, "mon-b-active"));
    const std::int64_t aActivePid = pidOf(aActive), aXactPid = pidOf(aInXact), bActivePid = pidOf(bActive);
    const std::int64_t aIdlePid = pidOf(aIdle);
    // The BEGIN is left without a COMMIT, so the session stays idle in transaction once the SELECT
    // has answered.
    ASSERT_EQ(cell(aInXact, "BEGIN; SELECT 'in transaction'"), "in transaction");
    auto aSleep = runInBackground(aActive, "SELECT pg_sleep(60) /* a long comment that the sampler cuts */");
    auto bSleep = runInBackground(bActive, "SELECT pg_sleep(60)");

    auto pool = adminPool();
    const Exec exec = execOn(*pool);
    // The background threads may not have sent their statements yet, so the first samples can
    // still show both sleepers idle. The other four sessions have already settled and need no
    // waiting for.
    const Snapshot s = sampleUntil(exec, [&](const Snapshot& x) {
        const UserStates* a = userIn(x, roleA);
        const UserStates* b = userIn(x, roleB);
        return a && b && a->active == 1 && b->active == 1;
    });

    const UserStates* a = userIn(s, roleA);
    const UserStates* b = userIn(s, roleB);
    ASSERT_TRUE(a && b);
    // After the name come the active, idle and in-transaction counts. Role A has one session of
    // each kind, role B one active and two idle. The last figure counts sessions whose state the
    // sampling role may not see, and the administrator sees them all.
    EXPECT_EQ(*a, (UserStates{roleA, 1, 1, 1, 0, 0}));
    EXPECT_EQ(*b, (UserStates{roleB, 1, 2, 0, 0, 0}));

    const Backend* active = backendIn(s, aActivePid);
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->state, "active");
    EXPECT_EQ(active->user, roleA);
    EXPECT_EQ(active->database, clusterFact("database"));
    EXPECT_EQ(active->application, "mon-a-active");
    EXPECT_EQ(active->client, "");  // the local socket
    EXPECT_EQ(active->query, "SELECT pg_sleep(60) /* a long comment that the sampler cuts */");
    EXPECT_FALSE(active->queryShortened);
    EXPECT_FALSE(active->queryCutByServer);
    EXPECT_TRUE(active->blockedBy.empty());
    ASSERT_TRUE(active->durationSeconds);
    EXPECT_GE(*active->durationSeconds, 0);
    EXPECT_LT(*active->durationSeconds, 30);

    const Backend* inXact = backendIn(s, aXactPid);
    ASSERT_NE(inXact, nullptr);
    EXPECT_EQ(inXact->state, "idle in transaction");
    EXPECT_EQ(inXact->query, "BEGIN; SELECT 'in transaction'");

    EXPECT_NE(backendIn(s, bActivePid), nullptr);
    EXPECT_EQ(backendIn(s, aIdlePid), nullptr) << "idle sessions are not listed";
    // Idle sessions are listed only when they hold someone up (tests beside this one can hold an
    // advisory lock while idle).
    for (const Backend& listed : s.backends) {
        // An idle row is accepted only if its pid stands in the blockedBy list of some other row
        // in the same snapshot.
        if (listed.state != "idle") continue;
        const bool blocks = std::any_of(s.backends.begin(), s.backends.end(), [&](const Backend& other) {
            return std::find(other.blockedBy.begin(), other.blockedBy.end(), listed.pid) !=
                   other.blockedBy.end();
        });
        EXPECT_TRUE(blocks) << listed.pid;
    }
    // Longest first, with a missing duration read as -1 so that it sorts behind even a duration of
    // zero: 30, 5, 0, none is in order. Equal durations may stand in either order.
    EXPECT_TRUE(std::is_sorted(s.backends.begin(), s.backends.end(), [](const Backend& x, const Backend& y) {
        return x.durationSeconds.value_or(-1) > y.durationSeconds.value_or(-1);
    }));

    // The header: the gauge as ConnUse reads it, and the server's facts.
    EXPECT_EQ(s.maxConnections, std::stoll(clusterFact("max_connections")));
    // Six sessions are opened above and the pool needs at least one more to sample with. It is a
    // lower bound because tests running beside this one hold connections too.
    EXPECT_GE(s.connectionsUsed, 7);
    EXPECT_EQ(s.server.user, clusterFact("admin_user"));
    EXPECT_EQ(s.server.database, clusterFact("database"));
    EXPECT_FALSE(s.server.standby);
    EXPECT_FALSE(s.server.version.empty());
    // Counted in seconds from 1970, 1.6e9 lies some fifty years on, so a server time that was
    // never filled in, and reads zero, fails here.
    EXPECT_GT(s.serverEpochSeconds, 1.6e9);
    EXPECT_FALSE(s.databases);

    // Long texts are shortened by the sample and marked so; the server kept them whole.
    SampleOptions shortTexts;
    // Nineteen is the exact length of "SELECT pg_sleep(60)". Role A's text runs on with a comment
    // and is cut to those nineteen characters. Role B's text ends there, which tests the boundary:
    // a text of just the limit must not be marked as shortened.
    shortTexts.queryTextLimit = 19;
    auto cut = takeSnapshot(exec, false, shortTexts);
    ASSERT_TRUE(cut.ok()) << cut.error();
    const Backend* cutActive = backendIn(cut.value(), aActivePid);
    ASSERT_NE(cutActive, nullptr);
    EXPECT_EQ(cutActive->query, "SELECT pg_sleep(60)");
    EXPECT_TRUE(cutActive->queryShortened);
    EXPECT_FALSE(cutActive->queryCutByServer);
    const Backend* exactly = backendIn(cut.value(), bActivePid);
    ASSERT_NE(exactly, nullptr);
    EXPECT_EQ(exactly->query, "SELECT pg_sleep(60)");
    EXPECT_FALSE(exactly->queryShortened);

    // Cancel ends the sleeping queries; the sessions stay.
    for (std::int64_t pid : {aActivePid, bActivePid}) {
        // The result has two layers: ok says that the statement ran, and the value says whether a
        // backend matching the identity was signalled. The identity from the earlier snapshot
        // still fits, because these sessions have lived on since then.
        auto cancelled = signalBackend(exec, Signal::cancel, identityOf(*backendIn(s, pid)));
        ASSERT_TRUE(cancelled.ok()) << cancelled.error();
        EXPECT_TRUE(cancelled.value());
    }
    // Waiting with a limit comes before get, which would otherwise block for the rest of the sixty
    // seconds if the cancel had not arrived.
    ASSERT_EQ(aSleep.wait_for(10s), std::future_status::ready);
    ASSERT_EQ(bSleep.wait_for(10s), std::future_status::ready);
    EXPECT_NE(aSleep.get().find("canceling statement due to user request"), std::string::npos);
    EXPECT_NE(bSleep.get().find("canceling statement due to user request"), std::string::npos);
    EXPECT_EQ(cell(aActive, "SELECT 'still here'"), "still here");
}

TEST_F(Monitor, ALockBlockedSessionShowsItsBlockerAndTerminateEndsTheBlocker) {
    const std::string roleA = "qm_mon2_a", roleB = "qm_mon2_b";
    pg::Connection holder = connect(settingsFor(roleA, password, "mon-holder"));
    pg::Connection waiter = connect(settingsFor(roleB, password, "mon-waiter"));
    const std::int64_t holderPid = pidOf(holder), waiterPid = pidOf(waiter);
    // The transaction is left open, so the holder keeps its lock on the row. Setting id to itself
    // takes that lock without changing the data, which lets the test run again on the same table.
    cell(holder, "BEGIN; UPDATE mon_lock SET id = id WHERE id = 1; SELECT 1");
    auto waiting = runInBackground(waiter, "UPDATE mon_lock SET id = id WHERE id = 1");

    auto pool = adminPool();
    const Exec exec = execOn(*pool);
    // The waiter is listed as soon as its statement runs, which can be before it reaches the lock,
    // so the condition asks for the wait event and not just for the row.
    const Snapshot s = sampleUntil(exec, [&](const Snapshot& x) {
        const Backend* b = backendIn(x, waiterPid);
        return b && b->waitEventType == "Lock";
    });
    const Backend* blocked = backendIn(s, waiterPid);
    ASSERT_NE(blocked, nullptr);
    EXPECT_EQ(blocked->waitEventType, "Lock");
    EXPECT_EQ(blocked->blockedBy, std::vector<std::int64_t>{holderPid});
    EXPECT_EQ(blocked->state, "active");
    const Backend* blocker = backendIn(s, holderPid);
    ASSERT_NE(blocker, nullptr);
    EXPECT_TRUE(blocker->blockedBy.empty());
    ASSERT_NE(userIn(s, roleB), nullptr);
    // The server calls the waiting session active, as checked above, but the counts per user put
    // it under waitingOnLock instead. Each session is counted once, so active is zero here.
    EXPECT_EQ(userIn(s, roleB)->waitingOnLock, 1);
    EXPECT_EQ(userIn(s, roleB)->active, 0);

    // Ending the holder's backend rolls back its open transaction and frees the row. The waiter's
    // update then goes through, so its future yields "ok" and not an error.
    auto terminated = signalBackend(exec, Signal::terminate, identityOf(*blocker));
    ASSERT_TRUE(terminated.ok()) << terminated.error();
    EXPECT_TRUE(terminated.value());
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), "ok");
    EXPECT_FALSE(holder.exec("SELECT 1").ok()) << "the terminated backend still answers";
    // Terminating only sends a signal, and the backend leaves the server's list a moment later.
    // The holder was role A's only session, so the role must drop out of the users altogether.
    const Snapshot after = sampleUntil(exec, [&](const Snapshot& x) { return !userIn(x, roleA); });
    EXPECT_EQ(userIn(after, roleA), nullptr);

    // A pid that names no backend any more: the server signals nothing, and says so.
    auto again = signalBackend(exec, Signal::terminate, identityOf(*blocker));
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_FALSE(again.value());
}

TEST_F(Monitor, OneStatementPerSampleTwoWithDiskAndTheConnectionIsLeftClean) {
    pg::Connection conn = connect(adminSettings());
    // Servers before 15 hand their counters to a collector, which shows them up to half a
    // second late: a cluster just made may not show its first commits yet.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The check further down that xactCommit is above zero needs a commit to be visible first. On
    // reaching the deadline the loop just ends, and that check then decides.
    while (cell(conn, "SELECT xact_commit FROM pg_stat_database WHERE datname = current_database()") == "0" &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    int statements = 0;
    // Counts each statement the sampler sends and passes it on to the one connection whose
    // settings are inspected at the end.
    const Exec counting = [&](std::string_view sql) {
        ++statements;
        return conn.exec(sql);
    };
    auto sessions = takeSnapshot(counting, false);
    ASSERT_TRUE(sessions.ok()) << sessions.error();
    EXPECT_EQ(statements, 1);
    EXPECT_FALSE(sessions.value().server.databaseBytesSampled);

    // The size can ride on the same statement.
    statements = 0;
    SampleOptions sized;
    sized.withDatabaseSize = true;
    auto withSize = takeSnapshot(counting, false, sized);
    ASSERT_TRUE(withSize.ok()) << withSize.error();
    EXPECT_EQ(statements, 1);
    EXPECT_TRUE(withSize.value().server.databaseBytesSampled);
    // Even a database without user tables holds several megabytes of system catalogue, so a
    // smaller figure would mean that the size was not really measured.
    EXPECT_GT(withSize.value().server.databaseBytes, 1'000'000);

    statements = 0;
    auto disk = takeSnapshot(counting, true);
    ASSERT_TRUE(disk.ok()) << disk.error();
    EXPECT_EQ(statements, 2);
    const Snapshot& d = disk.value();
    ASSERT_TRUE(d.databases && d.tables);
    const auto main = std::find_if(d.databases->begin(), d.databases->end(),
                                   [](const DatabaseStat& x) { return x.name == clusterFact("database"); });
    ASSERT_NE(main, d.databases->end());
    EXPECT_TRUE(main->sizeVisible);
    EXPECT_GT(main->bytes, 1'000'000);
    EXPECT_GT(main->xactCommit, 0);
    EXPECT_TRUE(d.server.databaseBytesSampled);
    // A disk sample fills the size in the header without withDatabaseSize being set, and it must
    // agree with the row of the connected database.
    EXPECT_EQ(d.server.databaseBytes, main->bytes);
    // mon_lock has a primary key, so its index takes up space even though the table holds a single
    // row.
    EXPECT_TRUE(std::any_of(d.tables->begin(), d.tables->end(), [](const TableStat& t) {
        return t.name == "public.mon_lock" && t.indexBytes > 0;
    }));
    EXPECT_LE(d.tables->size(), 20u);

    // Neither setting outlives the statement, and no transaction is left open.
    EXPECT_EQ(cell(conn, "SHOW statement_timeout"), "0");
    // The sampler works under its own time limit and search path. The connection must come back
    // with the server's defaults, or the next user's statements would run under the sampler's
    // settings.
    EXPECT_EQ(cell(conn, "SHOW search_path"), "\"$user\", public");
    EXPECT_TRUE(conn.reusable());
}

TEST_F(Monitor, ATableHeldExclusivelyIsLeftOutOfTheDiskSampleInsteadOfStallingIt) {
    // In the main database, whose disk samples in other tests skip this table just the same.
    pg::Connection locker = connect(adminSettings());
    pg::Connection conn = connect(adminSettings());
    // ACCESS EXCLUSIVE conflicts with every other lock mode, including the weak one needed to
    // measure a table's size. The transaction stays open until the ROLLBACK below.
    cell(locker, "BEGIN; LOCK TABLE mon_held IN ACCESS EXCLUSIVE MODE; SELECT 1");
    SampleOptions options;
    // The limit is twice the second that the sample may take below. Together with the sample
    // succeeding, this tells a skipped table from one that was waited for: a wait would last the
    // whole two seconds and end in an error.
    options.statementTimeout = 2s;
    const auto started = std::chrono::steady_clock::now();
    auto sample = takeSnapshot(execOn(conn), true, options);
    const auto took = std::chrono::steady_clock::now() - started;
    cell(locker, "ROLLBACK; SELECT 1");
    ASSERT_TRUE(sample.ok()) << sample.error();
    EXPECT_LT(took, 1s);
    const auto& tables = *sample.value().tables;
    const auto named = [&](const std::string& name) {
        return std::any_of(tables.begin(), tables.end(), [&](const TableStat& t) { return t.name == name; });
    };
    EXPECT_FALSE(named("public.mon_held"));
    EXPECT_TRUE(named("public.mon_lock"));

    // With the lock gone the same call must list the table again, which shows that the lock was
    // what kept it out and not its name or its size.
    auto released = takeSnapshot(execOn(conn), true, options);
    ASSERT_TRUE(released.ok()) << released.error();
    EXPECT_TRUE(std::any_of(released.value().tables->begin(), released.value().tables->end(),
                            [](const TableStat& t) { return t.name == "public.mon_held"; }));
}

TEST_F(Monitor, TheStatementTimeOutEndsASlowSampleAndLeavesTheConnectionClean) {
    pg::Connection locker = connect(adminIn(otherDatabase));
    pg::Connection conn = connect(adminIn(otherDatabase));
    // Measuring a table opens its indexes too; rebuilding one holds it exclusively, so the
    // sample waits for that transaction.
    cell(locker, "BEGIN; REINDEX INDEX mon_slow_pkey; SELECT 1");
    // REINDEX locks the index exclusively but its table only against writes, so the table is not
    // left out as mon_held is in the test before. The sampler goes on to measure it and gets stuck
    // on the index, which is the wait that this time limit has to end.
    SampleOptions options;
    options.statementTimeout = 300ms;
    const auto started = std::chrono::steady_clock::now();
    auto slow = takeSnapshot(execOn(conn), true, options);
    const auto took = std::chrono::steady_clock::now() - started;
    cell(locker, "ROLLBACK; SELECT 1");
    ASSERT_FALSE(slow.ok());
    EXPECT_NE(slow.error().find("statement timeout"), std::string::npos) << slow.error();
    // The lower bound shows that the sample really waited for its limit and did not fail early for
    // another reason. The upper one leaves room for a busy machine.
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 5s);

    // The timeout aborts the statement halfway, so this checks the failure path: no transaction
    // left open and both settings back at their defaults. The next sample then runs on the same
    // connection, with the same short limit, now that the index is free.
    EXPECT_TRUE(conn.reusable());
    EXPECT_EQ(cell(conn, "SHOW statement_timeout"), "0");
    EXPECT_EQ(cell(conn, "SHOW search_path"), "\"$user\", public");
    auto next = takeSnapshot(execOn(conn), true, options);
    EXPECT_TRUE(next.ok()) << next.error();
}

TEST_F(Monitor, ARoleWithoutReadAllStatsSeesOthersAsTheServerShowsThem) {
    const std::string roleA = "qm_mon5_a", roleB = "qm_mon5_b";
    pg::Connection other = connect(settingsFor(roleA, password, "mon-hidden"));
    const std::int64_t otherPid = pidOf(other);
    auto sleeping = runInBackground(other, "SELECT pg_sleep(60)");

    auto pool = pg::Pool::create(settingsFor(roleB, password));
    ASSERT_TRUE(pool.ok()) << pool.error();
    const Exec exec = execOn(*pool.value());
    // Role B has no special rights, so the server withholds the other session's state, query and
    // times but still shows its pid and user. The sampler lists such a session because it cannot
    // tell that it is idle.
    const Snapshot s =
        sampleUntil(exec, [&](const Snapshot& x) { return backendIn(x, otherPid) != nullptr; });
    const Backend* hidden = backendIn(s, otherPid);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->query, "<insufficient privilege>");
    EXPECT_EQ(hidden->state, "");
    EXPECT_FALSE(hidden->durationSeconds);
    EXPECT_EQ(hidden->user, roleA);
    const UserStates* a = userIn(s, roleA);
    ASSERT_NE(a, nullptr);
    // A session whose state is hidden is counted in the last figure alone. The sleeping query is
    // running, yet active stays zero, since role B cannot know it.
    EXPECT_EQ(*a, (UserStates{roleA, 0, 0, 0, 0, 1}));
    EXPECT_EQ(s.server.user, roleB);

    auto disk = takeSnapshot(exec, true);
    ASSERT_TRUE(disk.ok()) << disk.error();
    EXPECT_FALSE(disk.value().databases->empty());

    // Its start time is hidden from this role: the pid and the user must still match.
    EXPECT_FALSE(hidden->startedMicros);
    // The server's own refusal comes through; its wording changed with version 16.
    const bool newWording = testing::serverVersionNum() >= 160000;
    // A refusal is a failed result carrying the server's message. That differs from a request that
    // matches no backend, which succeeds with the value false.
    auto refused = signalBackend(exec, Signal::cancel, identityOf(*hidden));
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find(newWording ? "permission denied to cancel query"
                                              : "must be a member of the role"),
              std::string::npos)
        << refused.error();
    refused = signalBackend(exec, Signal::terminate, identityOf(*hidden));
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find(newWording ? "permission denied to terminate process"
                                              : "must be a member of the role"),
              std::string::npos)
        << refused.error();

    // Role B could not end the sleeper, so the administrator does, to save the test from waiting
    // out the sixty seconds. The identity is sampled anew through the administrator's pool, where
    // the start time is visible.
    auto admin = adminPool();
    ASSERT_TRUE(
        signalBackend(execOn(*admin), Signal::cancel, sampledIdentity(execOn(*admin), otherPid)).ok());
    ASSERT_EQ(sleeping.wait_for(10s), std::future_status::ready);
}

TEST_F(Monitor, ARoleWhoseSearchPathShadowsTheCatalogStillSeesTheServer) {
    // The fixture gives this role views named like the catalog's, ahead of it on its path.
    auto pool = pg::Pool::create(settingsFor(clusterFact("known_user"), clusterFact("known_password")));
    ASSERT_TRUE(pool.ok()) << pool.error();
    auto s = takeSnapshot(execOn(*pool.value()), true);
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(userIn(s.value(), "zed"), nullptr);
    EXPECT_EQ(userIn(s.value(), "amy"), nullptr);
    // The session that takes the sample is a client connection itself, so a count read from the
    // real catalogue is at least one.
    EXPECT_GE(s.value().connectionsUsed, 1);
}

TEST_F(Monitor, EachStatementIsChosenByTheVersionOfTheServerItsConnectionReached) {
    auto pool = adminPool();
    std::vector<int> versions;
    // The sampler passes a function from version to SQL instead of finished text. The pool calls
    // it with the version of the connection it has picked, and the wrapper notes that number
    // before building the statement.
    const VersionedExec exec = [&](const StatementFor& statement) {
        return pool->exec(
            [&](int version) {
                versions.push_back(version);
                return statement(version);
            },
            pg::ExecLimits{10s, -1});
    };
    auto s = takeSnapshot(exec, true);
    ASSERT_TRUE(s.ok()) << s.error();
    const int expected = testing::serverVersionNum();
    // A sample with disk figures takes two statements, so the version is asked for twice, and both
    // times it must be the number of the server in use.
    EXPECT_EQ(versions, (std::vector<int>{expected, expected}));
    EXPECT_EQ(s.value().server.versionNum, expected);
    // What the server calls itself starts with the number the statements were chosen by.
    EXPECT_EQ(s.value().server.version.rfind(versionText(expected), 0), 0u) << s.value().server.version;
    EXPECT_TRUE(s.value().databases && s.value().tables);
}

TEST_F(Monitor, ARequestForAnotherBackendThanTheSampledOneSignalsNothing) {
    pg::Connection sleeper = connect(settingsFor("qm_mon6_a", password, "mon-reused"));
    const std::int64_t pid = pidOf(sleeper);
    auto sleeping = runInBackground(sleeper, "SELECT pg_sleep(60) /* the whole text */");
    auto pool = adminPool();
    const Exec exec = execOn(*pool);
    const Snapshot s = sampleUntil(exec, [&](const Snapshot& x) {
        const Backend* b = backendIn(x, pid);
        return b && b->state == "active";
    });
    const BackendIdentity sampled = identityOf(*backendIn(s, pid));
    // The lines below change both values through the optionals, so both must be present.
    ASSERT_TRUE(sampled.startedMicros && sampled.userId);

    // As if the session had ended and a new backend taken its pid: another start, or another user.
    BackendIdentity later = sampled, otherUser = sampled;
    *later.startedMicros += 1;
    *otherUser.userId += 1;
    // Each stranger differs from the real session in one value only and keeps its pid, so the pid
    // alone would match. Both signals are tried for each, which makes four requests, and each must
    // succeed with the value false.
    for (const BackendIdentity& stranger : {later, otherUser}) {
        for (Signal signal : {Signal::cancel, Signal::terminate}) {
            auto outcome = signalBackend(exec, signal, stranger);
            ASSERT_TRUE(outcome.ok()) << outcome.error();
            EXPECT_FALSE(outcome.value());
        }
        auto text = fetchQueryText(exec, stranger);
        ASSERT_TRUE(text.ok()) << text.error();
        EXPECT_FALSE(text.value());
    }
    // A cancel or terminate that got through would end the sleep almost at once and make the
    // future ready. Still waiting after 200 ms means that none of the four did.
    EXPECT_EQ(sleeping.wait_for(200ms), std::future_status::timeout)
        << "a stranger's request reached the session";
    pg::Connection watcher = connect(adminSettings());
    // The sleeper's own connection is busy with its statement, so the state is read from the
    // server through a second one.
    EXPECT_EQ(cell(watcher, "SELECT state FROM pg_stat_activity WHERE pid = " + std::to_string(pid)),
              "active");

    // The counterpart to the strangers: the unchanged identity does fetch the text and does
    // cancel, so the refusals above came from the altered values and not from a request that never
    // works.
    auto text = fetchQueryText(exec, sampled);
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(text.value(), "SELECT pg_sleep(60) /* the whole text */");
    auto cancelled = signalBackend(exec, Signal::cancel, sampled);
    ASSERT_TRUE(cancelled.ok()) << cancelled.error();
    EXPECT_TRUE(cancelled.value());
    ASSERT_EQ(sleeping.wait_for(10s), std::future_status::ready);
    EXPECT_NE(sleeping.get().find("canceling statement due to user request"), std::string::npos);
}

TEST_F(Monitor, TheGaugeCountsClientBackendsOnlyAndTheUsersAddUpToIt) {
    // A parallel worker runs beside its leader for as long as the leader sleeps.
    pg::Connection leader = connect(settingsFor("qm_mon7_a", password, "mon-parallel"));
    const std::int64_t leaderPid = pidOf(leader);
    // The setting was renamed in version 16.
    const std::string forceParallel =
        testing::serverVersionNum() >= 160000 ? "debug_parallel_query" : "force_parallel_mode";
    // The query reads no table, so the planner would not choose a worker for it by itself. The
    // first setting makes it use one wherever the query allows, and the second takes away the cost
    // of starting it.
    cell(leader, "SET " + forceParallel + " = on; SET parallel_setup_cost = 0; SELECT 1");
    auto sleeping = runInBackground(leader, "SELECT pg_sleep(30)");
    pg::Connection conn = connect(adminSettings());
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The worker starts only after the leader's statement has been planned. The assertion inside
    // the loop bounds the wait and stops the test when no worker appears.
    while (cell(conn,
                "SELECT count(*) FROM pg_stat_activity WHERE backend_type = 'parallel worker' AND "
                "usename = 'qm_mon7_a'") == "0") {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no parallel worker came";
        std::this_thread::sleep_for(20ms);
    }
    // The sample and the counts below are read in one transaction, but not every version holds
    // each of them still for its length (18 counts a database's backends afresh): sessions of the
    // tests beside this one coming and going can put them one apart, so a few readings are taken
    // until one sees the same sessions throughout.
    platform::sys::Result<Snapshot> sample = platform::sys::Result<Snapshot>::failure("not sampled");
    std::string clients, all, reserved;
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Each attempt has a transaction of its own. The server may keep the activity it has read
        // until the transaction ends, so without the COMMIT below every retry could compare the
        // same stale figures.
        cell(conn, "BEGIN; SELECT 1");
        sample = takeSnapshot(execOn(conn), false);
        clients = cell(conn, "SELECT count(*) FROM pg_stat_activity WHERE backend_type = 'client backend'");
        all = cell(conn, "SELECT sum(numbackends) FROM pg_stat_database");
        reserved = cell(conn, "SHOW superuser_reserved_connections");
        cell(conn, "COMMIT; SELECT 1");
        // The sample is checked for success before its value is read. With nine client sessions
        // and one worker, the gauge and clients are both 9 and the sum per database is at least
        // 10: that is a reading to keep. Otherwise the loop tries again after 50 ms, up to twenty
        // times.
        if (sample.ok() && sample.value().connectionsUsed == std::stoll(clients) &&
            std::stoll(all) > std::stoll(clients))
            break;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(sample.ok()) << sample.error();
    const Snapshot& s = sample.value();
    EXPECT_GT(std::stoll(all), std::stoll(clients))
        << "the worker is not among the backends counted per database";
    EXPECT_EQ(s.connectionsUsed, std::stoll(clients));
    std::int64_t total = 0;
    for (const UserStates& u : s.users) total += u.total();
    EXPECT_EQ(total, s.connectionsUsed);
    EXPECT_EQ(s.superuserReserved, std::stoll(reserved));
    ASSERT_NE(userIn(s, "qm_mon7_a"), nullptr);
    // One active session, though two processes work for this role: counting the worker as well
    // would give two.
    EXPECT_EQ(*userIn(s, "qm_mon7_a"), (UserStates{"qm_mon7_a", 1, 0, 0, 0, 0}));
    // The worker is a row of its own, though not counted with the sessions.
    EXPECT_TRUE(std::any_of(s.backends.begin(), s.backends.end(), [](const Backend& b) {
        return b.backendType == "parallel worker" && b.user == "qm_mon7_a";
    }));
    EXPECT_NE(backendIn(s, leaderPid), nullptr);

    auto admin = adminPool();
    signalBackend(execOn(*admin), Signal::cancel, sampledIdentity(execOn(*admin), leaderPid));
    ASSERT_EQ(sleeping.wait_for(10s), std::future_status::ready);
}

TEST_F(Monitor, AnIdleBlockerIsARowAndAnAbortedTransactionHasADuration) {
    const std::string role = "qm_mon8_a";
    pg::Connection holder = connect(settingsFor(role, password, "mon-advisory"));
    pg::Connection waiter = connect(settingsFor(role, password, "mon-advisory-wait"));
    pg::Connection aborted = connect(settingsFor(role, password, "mon-aborted"));
    const std::int64_t holderPid = pidOf(holder), waiterPid = pidOf(waiter), abortedPid = pidOf(aborted);
    // A session lock outlives its statement: the holder is idle, holding it.
    cell(holder, "SELECT pg_advisory_lock(74118)::text");
    auto waiting = runInBackground(waiter, "SELECT pg_advisory_lock(74118)");
    // BEGIN goes out on its own so that the failing division happens inside an open transaction.
    // The error aborts that transaction but does not end it, and the session stays in the aborted
    // state until a ROLLBACK.
    ASSERT_TRUE(aborted.exec("BEGIN").ok());
    ASSERT_FALSE(aborted.exec("SELECT 1/0").ok());

    auto pool = adminPool();
    const Exec exec = execOn(*pool);
    const Snapshot s = sampleUntil(exec, [&](const Snapshot& x) {
        const Backend* w = backendIn(x, waiterPid);
        return w && !w->blockedBy.empty() && backendIn(x, abortedPid);
    });
    const Backend* w = backendIn(s, waiterPid);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->blockedBy, std::vector<std::int64_t>{holderPid});
    const Backend* h = backendIn(s, holderPid);
    ASSERT_NE(h, nullptr) << "the idle blocker has no row";
    EXPECT_EQ(h->state, "idle");
    // For an idle session the server keeps the text of the last statement, which here is the very
    // one that took the lock.
    EXPECT_EQ(h->query, "SELECT pg_advisory_lock(74118)::text");
    ASSERT_TRUE(h->durationSeconds);
    EXPECT_GE(*h->durationSeconds, 0);
    // The type is left empty for an ordinary client session. Only other processes, such as
    // parallel workers or the checkpointer, carry one.
    EXPECT_EQ(h->backendType, "");

    const Backend* a = backendIn(s, abortedPid);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->state, "idle in transaction (aborted)");
    ASSERT_TRUE(a->durationSeconds) << "an aborted transaction has no duration";
    EXPECT_GE(*a->durationSeconds, 0);
    EXPECT_LT(*a->durationSeconds, 30);

    // Idle sessions that block nobody stay out.
    cell(holder, "SELECT pg_advisory_unlock(74118)::text");
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    // Once unlocked, the holder blocks nobody and its row must go. It is still connected and idle,
    // so only the lost blocking role can have removed it.
    const Snapshot after = sampleUntil(exec, [&](const Snapshot& x) { return !backendIn(x, holderPid); });
    EXPECT_EQ(backendIn(after, holderPid), nullptr);
}

TEST_F(Monitor, TheWholeTextOfALongQueryIsFetchedAndTheServersOwnCutIsToldApart) {
    pg::Connection conn = connect(settingsFor("qm_mon6_a", password, "mon-long"));
    const std::int64_t pid = pidOf(conn);
    const std::string tracked =
        cell(conn, "SELECT setting FROM pg_settings WHERE name = 'track_activity_query_size'");
    // pg_settings gives the plain number of bytes, which std::stoul can read whole. SHOW would add
    // a unit, as in 1kB, and the parse would stop at the 1.
    const std::size_t limit = std::stoul(tracked);
    // The fixed parts come to 24 bytes. With a limit of 1024 the medium query is 512 + 24 = 536
    // bytes, which the server keeps whole, and the huge one is 2048 + 24 = 2072, which it cuts.
    // Deriving both from the setting keeps them on their sides of the limit for other values too.
    const std::string medium = "SELECT pg_sleep(60) /*" + std::string(limit / 2, 'm') + "*/";
    const std::string huge = "SELECT pg_sleep(60) /*" + std::string(limit * 2, 'h') + "*/";
    auto pool = adminPool();
    const Exec exec = execOn(*pool);
    SampleOptions options;
    options.queryTextLimit = 40;
    for (const std::string& query : {medium, huge}) {
        SCOPED_TRACE(query.size());
        // Both rounds use the same connection, so the query of the first must have ended before
        // the second begins. The cancel and the wait at the end of the loop see to that.
        auto running = runInBackground(conn, query);
        const Snapshot s = sampleUntil(
            exec,
            [&](const Snapshot& x) { return backendIn(x, pid) && backendIn(x, pid)->state == "active"; },
            options);
        const Backend* b = backendIn(s, pid);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->query, query.substr(0, 40));
        EXPECT_TRUE(b->queryShortened);
        // The server stores one byte less than its limit, so a text of exactly limit bytes is
        // already cut. Both queries exceed the sampler's 40 characters, so queryShortened is true
        // for both and only this flag tells them apart.
        EXPECT_EQ(b->queryCutByServer, query.size() >= limit);
        auto text = fetchQueryText(exec, identityOf(*b));
        ASSERT_TRUE(text.ok()) << text.error();
        ASSERT_TRUE(text.value());
        // With a limit of 1024 the huge query comes back as its first 1023 bytes, all that the
        // server has. The medium one is shorter than that, so substr returns it whole.
        EXPECT_EQ(*text.value(), query.substr(0, limit - 1));
        ASSERT_TRUE(signalBackend(exec, Signal::cancel, identityOf(*b)).ok());
        ASSERT_EQ(running.wait_for(10s), std::future_status::ready);
    }
}

TEST_F(Monitor, AParallelQuerysWorkersAreRowsUnderTheirLeaderWhateverTheSort) {
    pg::Connection leader = connect(settingsFor("qm_mon9_a", password, "mon-parallel-scan"));
    const std::int64_t leaderPid = pidOf(leader);
    // Zero costs and no minimum table size make a parallel plan attractive even for this small
    // table. Two workers and a leader that takes part in the scan make three processes.
    cell(leader,
         "SET max_parallel_workers_per_gather = 2; SET parallel_setup_cost = 0; SET parallel_tuple_cost = 0; "
         "SET min_parallel_table_scan_size = 0; SET parallel_leader_participation = on; SELECT 1");
    // The sleep is evaluated for each row: 2000 rows at 0.05 s are 100 s of work, or about 33 s
    // shared by three processes. That outlasts the ten seconds in which the samples look for the
    // workers.
    auto scanning =
        runInBackground(leader, "SELECT count(*) FROM mon_parallel WHERE pg_sleep(0.05) IS NOT NULL");
    auto pool = adminPool();
    const Exec exec = execOn(*pool);
    // The pointers lead into the snapshot passed in, so the workers are collected for good only
    // after the loop below has stopped replacing it.
    const auto workersOf = [](const Snapshot& x, const std::string& user) {
        std::vector<const Backend*> out;
        for (const Backend& b : x.backends)
            if (b.backendType == "parallel worker" && b.user == user) out.push_back(&b);
        return out;
    };
    // The leader is read only by the statement of the version the connection reached.
    const VersionedExec versioned = [&](const StatementFor& statement) {
        return pool->exec(statement, pg::ExecLimits{10s, -1});
    };
    Snapshot s;
    // The snapshot starts empty, so at least one sample is taken. The workers can appear one after
    // the other, so the loop goes on until both are there or the time is up, and the count is
    // checked afterwards.
    for (const auto deadline = std::chrono::steady_clock::now() + 10s;
         workersOf(s, "qm_mon9_a").size() < 2 && std::chrono::steady_clock::now() < deadline;) {
        auto sample = takeSnapshot(versioned, false);
        ASSERT_TRUE(sample.ok()) << sample.error();
        s = std::move(sample).value();
        std::this_thread::sleep_for(20ms);
    }
    const auto workers = workersOf(s, "qm_mon9_a");
    ASSERT_EQ(workers.size(), 2u) << "the parallel scan did not start its two workers";
    ASSERT_NE(backendIn(s, leaderPid), nullptr);
    // Servers before 13 do not say whose worker a process is.
    const bool named = testing::serverVersionNum() >= 130000;
    for (const Backend* w : workers)
        EXPECT_EQ(w->leaderPid, named ? std::optional<std::int64_t>(leaderPid) : std::nullopt);
    EXPECT_FALSE(backendIn(s, leaderPid)->leaderPid) << "a leader is not its own worker";
    // Every sort key is tried in both directions, because a plain sort could move the workers away
    // from their leader. Where the server does not name the leader there is nothing to group by,
    // and the loop is skipped.
    for (int key = 0; key < live::screen::kSortKeyCount && named; ++key) {
        for (const bool reversed : {false, true}) {
            live::screen::SessionOrder order;
            order.key = static_cast<live::screen::SortKey>(key);
            order.reversed = reversed;
            const auto shown = live::screen::shownSessions(s.backends, order, {});
            const auto at = std::find_if(shown.begin(), shown.end(),
                                         [&](const Backend& b) { return b.pid == leaderPid; });
            ASSERT_NE(at, shown.end()) << key;
            // The distance to the end includes the leader, so three rows from there on are what
            // makes reading at[1] and at[2] valid.
            ASSERT_GE(shown.end() - at, 3) << key;
            EXPECT_EQ(at[1].leaderPid, leaderPid) << key << reversed;
            EXPECT_EQ(at[2].leaderPid, leaderPid) << key << reversed;
        }
    }
    signalBackend(exec, Signal::cancel, sampledIdentity(exec, leaderPid));
    ASSERT_EQ(scanning.wait_for(10s), std::future_status::ready);
}

TEST_F(Monitor, AVacuumBlockingAnAlterTableIsARowAndTheServersOwnProcessesAreRowsToo) {
    // Vacuuming or altering a table takes its owner or a superuser, so both sessions log in as the
    // administrator, who also made the table.
    pg::Connection vacuum = connect(adminSettings());
    pg::Connection alter = connect(adminSettings());
    const std::int64_t vacuumPid = pidOf(vacuum), alterPid = pidOf(alter);
    // Slowed to a sleep per page, and made to read every page however often it ran before.
    cell(vacuum, "SET vacuum_cost_delay = 100; SET vacuum_cost_limit = 1; SELECT 1");
    // VACUUM refuses to run inside a transaction block, and several statements sent in one string
    // count as one. So it goes out alone, and its settings are made in the call before.
    auto vacuuming = runInBackground(vacuum, "VACUUM (DISABLE_PAGE_SKIPPING) mon_vacuum");
    pg::Connection watch = connect(adminSettings());
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The order matters: if ALTER TABLE came first it would finish at once and nothing would be
    // blocked. Only a granted lock ends the wait, not one still asked for.
    while (cell(watch, "SELECT count(*) FROM pg_locks WHERE pid = " + std::to_string(vacuumPid) +
                           " AND relation = 'mon_vacuum'::regclass AND granted") == "0") {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the vacuum never took its lock";
        std::this_thread::sleep_for(20ms);
    }
    // On a second run the column is already there, yet the statement still has to take its
    // exclusive lock first, so it waits behind the vacuum every time.
    auto altering = runInBackground(alter, "ALTER TABLE mon_vacuum ADD COLUMN IF NOT EXISTS spare int");
    auto pool = adminPool();
    const Exec exec = execOn(*pool);
    const Snapshot s = sampleUntil(exec, [&](const Snapshot& x) {
        const Backend* a = backendIn(x, alterPid);
        return a && !a->blockedBy.empty();
    });
    const Backend* a = backendIn(s, alterPid);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->blockedBy, std::vector<std::int64_t>{vacuumPid});
    const Backend* v = backendIn(s, vacuumPid);
    ASSERT_NE(v, nullptr) << "the blocking vacuum is no row";
    EXPECT_NE(v->query.find("VACUUM"), std::string::npos) << v->query;
    // Selectable means it can be acted on as sampled: the request finds the very backend.
    EXPECT_TRUE(v->startedMicros);

    // The server's own processes are rows with their type, without an age, and are not counted.
    const auto checkpointer = std::find_if(s.backends.begin(), s.backends.end(),
                                           [](const Backend& b) { return b.backendType == "checkpointer"; });
    // The checkpointer is a process of the server itself, so it has no user, no client port and no
    // statement whose age could be shown. An empty port sets it apart from a local session, whose
    // port is -1.
    ASSERT_NE(checkpointer, s.backends.end());
    EXPECT_FALSE(checkpointer->durationSeconds);
    EXPECT_FALSE(checkpointer->clientPort);
    EXPECT_EQ(checkpointer->user, "");
    // Local connections say so: the socket's port reads -1.
    EXPECT_EQ(a->clientPort, -1);

    // Cancelling the vacuum releases its lock and lets the ALTER through, so that statement must
    // end with "ok". The vacuum ends in an error, which is expected, so only its ending is waited
    // for.
    ASSERT_TRUE(signalBackend(exec, Signal::cancel, identityOf(*v)).ok());
    ASSERT_EQ(vacuuming.wait_for(10s), std::future_status::ready);
    ASSERT_EQ(altering.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(altering.get(), "ok");
}

}  // namespace
}  // namespace quillmoor::monitor
