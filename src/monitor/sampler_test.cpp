#include "monitor/sampler.hpp"

#include <gtest/gtest.h>

#include "monitor/scripted_server_test.hpp"

namespace quillmoor::monitor {
namespace {
namespace pg = platform::pg;
using pg::Cell;
using testing::fails;
using testing::rows;
using testing::ScriptedServer;

constexpr unsigned float8Type = 701;

const std::vector<pg::ColumnDef> sessionColumns = {
    {"kind", pg::int4Type}, {"n1", pg::int8Type}, {"n2", pg::int8Type}, {"n3", pg::int8Type},
    {"n4", pg::int8Type},   {"n5", pg::int8Type}, {"n6", pg::int8Type}, {"d1", float8Type},
    {"t1", pg::textType},   {"t2", pg::textType}, {"t3", pg::textType}, {"t4", pg::textType},
    {"t5", pg::textType},   {"t6", pg::textType}, {"t7", pg::textType}, {"t8", pg::textType},
    {"t9", pg::textType}};

const std::vector<pg::ColumnDef> diskColumns = {{"kind", pg::int4Type}, {"name", pg::textType},
                                                {"n1", pg::int8Type},   {"n2", pg::int8Type},
                                                {"n3", pg::int8Type},   {"n4", pg::int8Type},
                                                {"n5", pg::int8Type}};

const Cell null = std::nullopt;

std::vector<Cell> headerRow(std::string used = "7", std::string epoch = "1700000000.25") {
    return {"0", used, "100", "3600", "1", null, null, epoch, "15.10", "qm_main", "watcher",
            null, null, null, null, null, null};
}
std::vector<Cell> userRow(std::string user, std::string active, std::string idle, std::string inXact,
                          std::string lock, std::string other) {
    return {"1", active, idle, inXact, lock, other, null, null, user, null, null, null, null, null, null, null, null};
}
std::vector<Cell> backendRow(std::string pid, Cell duration, Cell state, Cell blockers = null, std::string cut = "0",
                             Cell query = "select 1") {
    return {"2", pid, cut, null, null, null, null, duration, "alice", "qm_main", "10.0.0.9", "psql", state,
            blockers ? Cell("Lock") : null, blockers ? Cell("transactionid") : null, query, blockers};
}

TEST(Sampler, DecodesTheSessionsSampleInOneStatement) {
    ScriptedServer server;
    server.answers = {rows(sessionColumns, {
                                               userRow("bob", "1", "0", "0", "0", "0"),
                                               backendRow("11", "2.5", "active"),
                                               headerRow(),
                                               backendRow("12", "90.75", "active", "11,13", "1", "update t"),
                                               userRow("alice", "2", "3", "1", "1", "2"),
                                               backendRow("14", null, null),
                                               backendRow("10", "90.75", "idle in transaction"),
                                           })};
    auto snapshot = takeSnapshot(server.exec(), false);
    ASSERT_TRUE(snapshot.ok()) << snapshot.error();
    ASSERT_EQ(server.asked, std::vector<std::string>{sessionsStatement()});
    const Snapshot& s = snapshot.value();

    EXPECT_EQ(s.connectionsUsed, 7);
    EXPECT_EQ(s.maxConnections, 100);
    EXPECT_DOUBLE_EQ(s.serverEpochSeconds, 1700000000.25);
    const ServerInfo server1{"15.10", 3600, true, 0, false, "qm_main", "watcher"};
    EXPECT_EQ(s.server, server1);

    // Largest total first.
    const std::vector<UserStates> users = {{"alice", 2, 3, 1, 1, 2}, {"bob", 1, 0, 0, 0, 0}};
    EXPECT_EQ(s.users, users);

    // Longest first, equal durations by pid, unknown durations last.
    std::vector<std::int64_t> pids;
    for (const Backend& b : s.backends) pids.push_back(b.pid);
    EXPECT_EQ(pids, (std::vector<std::int64_t>{10, 12, 11, 14}));

    const Backend& blocked = s.backends[1];
    EXPECT_EQ(blocked.blockedBy, (std::vector<std::int64_t>{11, 13}));
    EXPECT_EQ(blocked.waitEventType, "Lock");
    EXPECT_EQ(blocked.waitEvent, "transactionid");
    EXPECT_EQ(blocked.query, "update t");
    EXPECT_TRUE(blocked.queryTruncated);
    EXPECT_EQ(blocked.client, "10.0.0.9");
    EXPECT_EQ(blocked.application, "psql");
    EXPECT_EQ(blocked.database, "qm_main");
    EXPECT_EQ(blocked.user, "alice");
    ASSERT_TRUE(blocked.durationSeconds);
    EXPECT_DOUBLE_EQ(*blocked.durationSeconds, 90.75);

    const Backend& hidden = s.backends[3];
    EXPECT_EQ(hidden.state, "");
    EXPECT_FALSE(hidden.durationSeconds);
    EXPECT_TRUE(hidden.blockedBy.empty());
    EXPECT_FALSE(hidden.queryTruncated);

    EXPECT_FALSE(s.databases);
    EXPECT_FALSE(s.tables);
}

TEST(Sampler, NoDatabaseAtAllCountsNoConnections) {
    ScriptedServer server;
    auto header = headerRow();
    header[1] = null;
    server.answers = {rows(sessionColumns, {header})};
    auto snapshot = takeSnapshot(server.exec(), false);
    ASSERT_TRUE(snapshot.ok()) << snapshot.error();
    EXPECT_EQ(snapshot.value().connectionsUsed, 0);
    EXPECT_TRUE(snapshot.value().users.empty());
    EXPECT_TRUE(snapshot.value().backends.empty());
}

TEST(Sampler, DiskFiguresComeWithASecondStatementOnlyWhenAsked) {
    ScriptedServer server;
    server.answers = {
        rows(sessionColumns, {headerRow()}),
        rows(diskColumns, {{"0", "postgres", "7000000", "5", "100", "10", null},
                           {"1", "public.small", "8192", "8192", "0", "-1", null},
                           {"0", "qm_main", "9000000", "40", "900", "100", null},
                           {"0", "locked", null, null, null, null, null},
                           {"1", "public.big", "90000", "50000", "40000", "1234", null},
                           {"1", "public.gone", null, null, null, null, null}}),
    };
    auto snapshot = takeSnapshot(server.exec(), true);
    ASSERT_TRUE(snapshot.ok()) << snapshot.error();
    ASSERT_EQ(server.asked, (std::vector<std::string>{sessionsStatement(), diskStatement()}));
    const Snapshot& s = snapshot.value();
    ASSERT_TRUE(s.databases);
    const std::vector<DatabaseStat> databases = {{"qm_main", 9000000, 40, 900, 100, true},
                                                 {"postgres", 7000000, 5, 100, 10, true},
                                                 {"locked", 0, 0, 0, 0, false}};
    EXPECT_EQ(*s.databases, databases);
    ASSERT_TRUE(s.tables);
    const std::vector<TableStat> tables = {{"public.big", 90000, 50000, 40000, 1234},
                                           {"public.small", 8192, 8192, 0, -1},
                                           {"public.gone", 0, 0, 0, -1}};
    EXPECT_EQ(*s.tables, tables);
    // The connected database's size comes from the disk figures.
    EXPECT_EQ(s.server.databaseBytes, 9000000);
    EXPECT_TRUE(s.server.databaseBytesSampled);
}

TEST(Sampler, FailuresGiveNoSnapshot) {
    auto withPid = [](Cell pid) {
        auto row = backendRow("1", "1", "active");
        row[1] = pid;
        return row;
    };
    auto withBlockers = [](Cell blockers) { return backendRow("1", "1", "active", blockers); };
    auto withDuration = [](Cell duration) { return backendRow("1", duration, "active"); };
    struct Case {
        const char* name;
        std::vector<testing::Answer> answers;
        bool withDisk;
        std::string error;  // a part of the error text
    };
    const std::vector<Case> cases = {
        {"sessions statement fails", {fails("canceling statement due to statement timeout")}, false,
         "canceling statement due to statement timeout"},
        {"disk statement fails",
         {rows(sessionColumns, {headerRow()}), fails("permission denied for function pg_database_size")},
         true, "permission denied"},
        {"no server row", {rows(sessionColumns, {userRow("a", "1", "0", "0", "0", "0")})}, false, "no server row"},
        {"unknown kind", {rows(sessionColumns, {headerRow(), {"9", null, null, null, null, null, null, null, null,
                                                               null, null, null, null, null, null, null, null}})},
         false, "row 2: unknown kind 9"},
        {"wrong shape", {rows({{"kind", pg::int4Type}}, {{"0"}})}, false, "1 columns, not 17"},
        {"pid NULL", {rows(sessionColumns, {headerRow(), withPid(null)})}, false, "row 2, column 2"},
        {"pid not a number", {rows(sessionColumns, {headerRow(), withPid("x1")})}, false, "row 2, column 2"},
        {"blockers not a list", {rows(sessionColumns, {headerRow(), withBlockers("1,,2")})}, false,
         "not a list of integers"},
        {"duration not a number", {rows(sessionColumns, {headerRow(), withDuration("1.5s")})}, false,
         "not a number"},
        {"duration infinite", {rows(sessionColumns, {headerRow(), withDuration("inf")})}, false, "not a number"},
        {"disk wrong shape", {rows(sessionColumns, {headerRow()}), rows(sessionColumns, {headerRow()})}, true,
         "17 columns, not 7"},
        {"disk unknown kind", {rows(sessionColumns, {headerRow()}), rows(diskColumns, {{"5", "x", null, null, null, null, null}})},
         true, "unknown kind 5"},
    };
    for (const Case& c : cases) {
        ScriptedServer server;
        server.answers = c.answers;
        auto snapshot = takeSnapshot(server.exec(), c.withDisk);
        ASSERT_FALSE(snapshot.ok()) << c.name;
        EXPECT_NE(snapshot.error().find(c.error), std::string::npos) << c.name << ": " << snapshot.error();
    }
}

TEST(Sampler, StatementsCarryTheirLimits) {
    SampleOptions options;
    options.statementTimeout = std::chrono::milliseconds(250);
    options.queryTextLimit = 1200;
    options.tableLimit = 7;
    const std::string sessions = sessionsStatement(options);
    const std::string disk = diskStatement(options);
    for (const std::string& sql : {sessions, disk}) {
        EXPECT_EQ(sql.rfind("SELECT pg_catalog.set_config('statement_timeout', '250', true), "
                            "pg_catalog.set_config('search_path', 'pg_catalog, pg_temp', true); ",
                            0),
                  0u)
            << sql;
    }
    EXPECT_NE(sessions.find("left(query, 1200)"), std::string::npos);
    EXPECT_NE(sessions.find("length(query) > 1200"), std::string::npos);
    EXPECT_NE(disk.find("LIMIT 7)"), std::string::npos);
    // A zero time-out would mean none at all on the server.
    options.statementTimeout = std::chrono::milliseconds(0);
    EXPECT_EQ(sessionsStatement(options).rfind("SELECT pg_catalog.set_config('statement_timeout', '1', true)", 0), 0u);
}

TEST(Sampler, AServerOlderThan12IsNamedAndSentNoSamplingStatement) {
    for (const bool withDisk : {false, true}) {
        ScriptedServer server;
        server.answers = {rows({{"x", pg::textType}}, {{null}})};
        auto snapshot = takeSnapshot(server.versionedExec(110022), withDisk);
        ASSERT_FALSE(snapshot.ok());
        EXPECT_EQ(snapshot.error(),
                  "PostgreSQL 11.22 is too old for the live view, which watches PostgreSQL 12 and later");
        EXPECT_EQ(server.asked, std::vector<std::string>{"SELECT NULL"});
    }
}

}  // namespace
}  // namespace quillmoor::monitor
