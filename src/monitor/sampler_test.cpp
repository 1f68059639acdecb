/*
 * Feeds the sampler hand-built rows from a scripted server and checks both the SQL it sends and
 * the Snapshot it decodes. The row helpers produce server, user and backend rows in one wide
 * column layout; a test overwrites single cells by index where it needs an odd value, then queues
 * the rows as answers, which are used up in order, one per statement sent. The statements that
 * were asked are recorded and compared with what the statement builders return. Cells are found by
 * position alone, so a changed column has to be followed in the column lists, the helpers and each
 * index used in the tests.
 */
#include "monitor/sampler.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "monitor/scripted_server_test.hpp"

namespace quillmoor::monitor {
namespace {
namespace pg = platform::pg;
using pg::Cell;
using testing::fails;
using testing::rows;
using testing::ScriptedServer;

constexpr unsigned float8Type = 701;

// All three kinds of session row share these 20 columns, and the meaning of a cell depends on the
// kind in the first one: t10, for example, is the replication lag in a server row (kind 0) and the
// backend type in a backend row (kind 2). Tests index cells from 0 while error texts count columns
// from 1, so row[18] is n7 here and "column 19" in a message.
const std::vector<pg::ColumnDef> sessionColumns = {
    {"kind", pg::int4Type}, {"n1", pg::int8Type},  {"n2", pg::int8Type}, {"n3", pg::int8Type},
    {"n4", pg::int8Type},   {"n5", pg::int8Type},  {"n6", pg::int8Type}, {"d1", float8Type},
    {"t1", pg::textType},   {"t2", pg::textType},  {"t3", pg::textType}, {"t4", pg::textType},
    {"t5", pg::textType},   {"t6", pg::textType},  {"t7", pg::textType}, {"t8", pg::textType},
    {"t9", pg::textType},   {"t10", pg::textType}, {"n7", pg::int8Type}, {"n8", pg::int8Type}};

// Kind 0 is a database and kind 1 a table; they share the numeric columns, and table rows leave
// the last two NULL.
const std::vector<pg::ColumnDef> diskColumns = {
    {"kind", pg::int4Type}, {"name", pg::textType}, {"n1", pg::int8Type},
    {"n2", pg::int8Type},   {"n3", pg::int8Type},   {"n4", pg::int8Type},
    {"n5", pg::int8Type},   {"n6", pg::int8Type},   {"n7", pg::int8Type}};

// SQL NULL, which is not the same as an empty text: it is a Cell without a value.
const Cell null = std::nullopt;

// A plain executor gets the statements of the oldest supported version, so expected texts are
// built with this; the builders' own default is the newest known version and may give a different
// text.
const ServerFeatures kAnyVersion = featuresOf(kOldestSupportedVersion);

// A cell as the server sends bytes: "\x" and two hex digits per byte.
Cell hex(std::string_view bytes) {
    // Lower-case digits, indexed by the value of half a byte, 0 to 15.
    static constexpr char digits[] = "0123456789abcdef";
    std::string cell = "\\x";
    for (const char c : bytes) {
        // The cast matters where char is signed: byte E9 would be negative and give an index
        // outside the table. As unsigned it splits into 14 and 9, so the cell gets "e9".
        cell += digits[static_cast<unsigned char>(c) >> 4];
        cell += digits[static_cast<unsigned char>(c) & 0xF];
    }
    return cell;
}

// The server keeps 1023 bytes of each query text here.
std::vector<Cell> headerRow(Cell size = null, std::string epoch = "1700000000.25", Cell totals = null,
                            Cell lag = null) {
    // By default the size, the totals and the lag are NULL, meaning the server did not send them.
    // The 1024 is the text size the server keeps, 100 the connection limit, 3600 the uptime and
    // the 3 the reserved superuser connections; version, database and user travel as hex bytes.
    return {
        "0",  "1024", "100", "3600", "1",  "3",    size, epoch, hex("15.10"), hex("qm_main"), hex("watcher"),
        null, null,   null,  null,   null, totals, lag,  null,  null};
}
std::vector<Cell> userRow(std::string user, std::string active, std::string idle, std::string inXact,
                          std::string lock, std::string other) {
    // The five counts stand in the order of the fields of UserStates, so arguments and expected
    // values can be compared one to one. The name sits in t1, the column a backend row uses for
    // its user.
    return {"1",  active, idle, inXact, lock, other, null, null, hex(user), null,
            null, null,   null, null,   null, null,  null, null, null,      null};
}
std::vector<Cell> backendRow(std::string pid, Cell duration, Cell state, Cell blockers = null,
                             std::string cut = "0", Cell query = "select 1", Cell octets = "8") {
    // Names, address, application and query go as hex bytes, while state, wait event and the
    // blocker list are plain text. Giving blockers also fills in the lock wait, so a blocked row
    // is consistent. `cut` says that the statement shortened the text, `octets` is the text's
    // length in bytes on the server: 8 for "select 1".
    return {"2",
            pid,
            cut,
            octets,
            "1699990000123456",
            "16384",
            "6",  // the session's database is UTF8
            duration,
            hex("alice"),
            hex("qm_main"),
            hex("10.0.0.9"),
            hex("psql"),
            state,
            blockers ? Cell("Lock") : null,
            blockers ? Cell("transactionid") : null,
            query ? hex(*query) : null,
            blockers,
            null,
            "53122",
            null};
}

TEST(Sampler, DecodesTheSessionsSampleInOneStatement) {
    ScriptedServer server;
    // The kinds are mixed and the server row comes fourth on purpose: decoding must not rely on
    // the order in which rows arrive.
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
    // A plain executor cannot say which version it reached: it gets what every version runs.
    ASSERT_EQ(server.asked, std::vector<std::string>{sessionsStatement({}, kAnyVersion)});
    const Snapshot& s = snapshot.value();

    // The client backends are the users' sessions, all of them.
    EXPECT_EQ(s.connectionsUsed, 10);
    EXPECT_EQ(s.maxConnections, 100);
    EXPECT_EQ(s.superuserReserved, 3);
    EXPECT_DOUBLE_EQ(s.serverEpochSeconds, 1700000000.25);
    const ServerInfo server1{"15.10", 3600, true, 0, false, "qm_main", "watcher"};
    EXPECT_EQ(s.server, server1);

    // Largest total first.
    const std::vector<UserStates> users = {{"alice", 2, 3, 1, 1, 2}, {"bob", 1, 0, 0, 0, 0}};
    // Alice's states add up to 2+3+1+1+2 = 9 and bob's to 1, so bob moves to second place although
    // his row came first. The same two totals make the 10 connections used.
    EXPECT_EQ(s.users, users);

    // Longest first, equal durations by pid, unknown durations last.
    std::vector<std::int64_t> pids;
    for (const Backend& b : s.backends) pids.push_back(b.pid);
    // Pids 10 and 12 both ran 90.75 seconds, so the lower pid wins although 12 was sent earlier;
    // 11 follows with 2.5 and 14, with a NULL duration, closes the list.
    EXPECT_EQ(pids, (std::vector<std::int64_t>{10, 12, 11, 14}));

    const Backend& blocked = s.backends[1];
    // Blocker 13 has no row of its own in this sample and is still listed: the pids are taken from
    // the cell, not matched against the other rows.
    EXPECT_EQ(blocked.blockedBy, (std::vector<std::int64_t>{11, 13}));
    EXPECT_EQ(blocked.waitEventType, "Lock");
    EXPECT_EQ(blocked.waitEvent, "transactionid");
    EXPECT_EQ(blocked.query, "update t");
    // Two separate causes of a short text: this flag comes from the cell the statement computes,
    // the next one from the byte length, which at 8 is far below the server's limit.
    EXPECT_TRUE(blocked.queryShortened);
    EXPECT_FALSE(blocked.queryCutByServer);
    EXPECT_EQ(blocked.startedMicros, 1699990000123456);
    EXPECT_EQ(blocked.userId, 16384);
    // A NULL type, as the client backends have here, becomes an empty text.
    EXPECT_EQ(blocked.backendType, "");
    EXPECT_EQ(blocked.client, "10.0.0.9");
    EXPECT_EQ(blocked.application, "psql");
    EXPECT_EQ(blocked.database, "qm_main");
    EXPECT_EQ(blocked.user, "alice");
    ASSERT_TRUE(blocked.durationSeconds);
    EXPECT_DOUBLE_EQ(*blocked.durationSeconds, 90.75);

    // Pid 14 came with a NULL state and duration. The duration must stay without a value, since 0
    // would claim that the query had just begun.
    const Backend& hidden = s.backends[3];
    EXPECT_EQ(hidden.state, "");
    EXPECT_FALSE(hidden.durationSeconds);
    EXPECT_TRUE(hidden.blockedBy.empty());
    EXPECT_FALSE(hidden.queryShortened);

    // No value means that the disk was not asked about, which an empty list would not tell apart
    // from having found nothing.
    EXPECT_FALSE(s.databases);
    EXPECT_FALSE(s.tables);
}

// The server row alone is a complete sample. The reverse, user rows without a server row, is an
// error (see FailuresGiveNoSnapshot).
TEST(Sampler, NoSessionAtAllCountsNoConnections) {
    ScriptedServer server;
    server.answers = {rows(sessionColumns, {headerRow()})};
    auto snapshot = takeSnapshot(server.exec(), false);
    ASSERT_TRUE(snapshot.ok()) << snapshot.error();
    EXPECT_EQ(snapshot.value().connectionsUsed, 0);
    EXPECT_TRUE(snapshot.value().users.empty());
    EXPECT_TRUE(snapshot.value().backends.empty());
}

TEST(Sampler, BlockersAreNamedOnceEachInTheirFirstOrderAndOtherBackendsSayTheirType) {
    ScriptedServer server;
    auto vacuum = backendRow("30", "40", "active");
    // Index 17 is t10, the backend type.
    vacuum[17] = "autovacuum worker";
    vacuum[5] = null;  // no user
    server.answers = {
        rows(sessionColumns,
             {headerRow(), backendRow("20", "1", "active", "29500,29498,29500,29498,30"), vacuum})};
    auto snapshot = takeSnapshot(server.exec(), false);
    ASSERT_TRUE(snapshot.ok()) << snapshot.error();
    const auto& b = snapshot.value().backends;
    ASSERT_EQ(b.size(), 2u);
    // Repeats are dropped but the order of first appearance is kept: sorting would have put 30
    // first. The blocked backend is at index 1 because the worker's 40 seconds outrank its 1
    // second.
    EXPECT_EQ(b[1].blockedBy, (std::vector<std::int64_t>{29500, 29498, 30}));
    EXPECT_EQ(b[0].backendType, "autovacuum worker");
    EXPECT_FALSE(b[0].userId);
}

TEST(Sampler, AClientsPortAndAWorkersLeaderAreRead) {
    auto worker = backendRow("41", "3", "active");
    worker[17] = "parallel worker";
    worker[18] = null;
    worker[19] = "40";
    auto local = backendRow("42", "2", "active");
    // PostgreSQL reports port -1 for a client on a Unix socket and NULL for a process without a
    // client. The two must stay apart, so -1 is read as a value and not as "none".
    local[18] = "-1";
    ScriptedServer server;
    server.answers = {rows(sessionColumns, {headerRow(), backendRow("40", "4", "active"), worker, local})};
    auto snapshot = takeSnapshot(server.exec(), false);
    ASSERT_TRUE(snapshot.ok()) << snapshot.error();
    // The durations 4, 3 and 2 keep the sorted backends in the order they were sent, so the
    // indexes below follow the row list.
    const auto& b = snapshot.value().backends;
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0].clientPort, 53122);
    EXPECT_FALSE(b[0].leaderPid);
    EXPECT_EQ(b[1].leaderPid, 40);
    EXPECT_FALSE(b[1].clientPort);
    EXPECT_EQ(b[2].clientPort, -1);
}

// The view has no leader_pid column in version 12, where naming it would make the whole statement
// fail. The nullif keeps a process from being shown as its own leader.
TEST(Sampler, TheLeaderIsAskedOnlyOfServersThatNameIt) {
    const std::string leader = "nullif(leader_pid, pid)";
    EXPECT_EQ(sessionsStatement({}, featuresOf(120000)).find(leader), std::string::npos);
    EXPECT_NE(sessionsStatement({}, featuresOf(130000)).find(leader), std::string::npos);
}

TEST(Sampler, ATextIsCutByTheServerOnlyWhenItReachedTheServersLimit) {
    // The server row says 1024 bytes are kept, less one for the end and up to three for a
    // character that did not fit whole.
    struct Case {
        Cell octets;
        bool cut;
    };
    // With 1024 bytes kept, the longest text is 1023 bytes, and one that lost a partial character
    // can end at 1020; 1019 is therefore a text that simply ended there. An unknown length is not
    // reported as cut.
    for (const Case& c :
         std::vector<Case>{{"1023", true}, {"1020", true}, {"1019", false}, {"8", false}, {null, false}}) {
        ScriptedServer server;
        // The backend row precedes the server row that holds the limit, so the flag can be settled
        // only once the rows have all been read. The text itself is just "x": only the byte count
        // decides.
        server.answers = {
            rows(sessionColumns, {backendRow("1", "1", "active", null, "0", "x", c.octets), headerRow()})};
        auto snapshot = takeSnapshot(server.exec(), false);
        ASSERT_TRUE(snapshot.ok()) << snapshot.error();
        EXPECT_EQ(snapshot.value().backends.at(0).queryCutByServer, c.cut) << c.octets.value_or("NULL");
    }
}

TEST(Sampler, TheDatabaseSizeRidesOnTheSessionsStatementOnlyWhenAsked) {
    SampleOptions sized;
    sized.withDatabaseSize = true;
    EXPECT_EQ(sessionsStatement().find("pg_database_size"), std::string::npos);
    EXPECT_NE(sessionsStatement(sized).find("pg_database_size(current_database())"), std::string::npos);

    ScriptedServer server;
    server.answers = {rows(sessionColumns, {headerRow("123456")}), rows(sessionColumns, {headerRow()})};
    auto withSize = takeSnapshot(server.exec(), false, sized);
    ASSERT_TRUE(withSize.ok()) << withSize.error();
    // This flag is what tells a size that was read from the field's plain default.
    EXPECT_TRUE(withSize.value().server.databaseBytesSampled);
    EXPECT_EQ(withSize.value().server.databaseBytes, 123456);
    auto without = takeSnapshot(server.exec(), false);
    ASSERT_TRUE(without.ok()) << without.error();
    EXPECT_FALSE(without.value().server.databaseBytesSampled);
    EXPECT_EQ(server.asked, (std::vector<std::string>{sessionsStatement(sized, kAnyVersion),
                                                      sessionsStatement({}, kAnyVersion)}));
}

TEST(Sampler, TheServersCountersAndReplicationLagComeWithEverySample) {
    ScriptedServer server;
    // The counters arrive packed in one text cell as a comma-separated list, whose order is that
    // of the fields of ServerTotals.
    server.answers = {rows(sessionColumns, {headerRow(null, "1700000000.25", "70,3,900,100,65536", "1.5")}),
                      rows(sessionColumns, {headerRow()})};
    auto with = takeSnapshot(server.exec(), false);
    ASSERT_TRUE(with.ok()) << with.error();
    EXPECT_EQ(with.value().totals, (ServerTotals{70, 3, 900, 100, 65536}));
    EXPECT_EQ(with.value().replicationLagSeconds, 1.5);
    // A server that sent neither (no standbys, counters not visible) leaves them unknown, not zero.
    auto without = takeSnapshot(server.exec(), false);
    ASSERT_TRUE(without.ok()) << without.error();
    EXPECT_EQ(without.value().totals, std::nullopt);
    EXPECT_EQ(without.value().replicationLagSeconds, std::nullopt);
}

// Signed overflow is undefined in C++, so the sums have to stop at the limit. User a would reach
// most + 4, user b about twice the limit, and the connection count adds both; each must come out
// as exactly `most`.
TEST(Sampler, CountsNearTheLargestIntegerAddUpToItInsteadOfWrapping) {
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    ScriptedServer server;
    server.answers = {
        rows(sessionColumns, {headerRow(), userRow("a", std::to_string(most - 1), "5", "0", "0", "0"),
                              userRow("b", std::to_string(most), std::to_string(most), "1", "1", "1")})};
    auto snapshot = takeSnapshot(server.exec(), false);
    ASSERT_TRUE(snapshot.ok()) << snapshot.error();
    EXPECT_EQ(snapshot.value().connectionsUsed, most);
    for (const UserStates& u : snapshot.value().users) EXPECT_EQ(u.total(), most) << u.user;
}

TEST(Sampler, DiskFiguresComeWithASecondStatementOnlyWhenAsked) {
    ScriptedServer server;
    // Tables and databases are interleaved and unsorted here, and one of each has NULL figures, as
    // for an object whose size could not be read.
    server.answers = {
        rows(sessionColumns, {headerRow()}),
        rows(diskColumns, {{"0", hex("postgres"), "7000000", "5", "100", "10", "6", "2", "0"},
                           {"1", hex("public.small"), "8192", "8192", "0", "-1", "6", null, null},
                           {"0", hex("qm_main"), "9000000", "40", "900", "100", "6", "3", "65536"},
                           {"0", hex("locked"), null, null, null, null, "6", null, null},
                           {"1", hex("public.big"), "90000", "50000", "40000", "1234", "6", null, null},
                           {"1", hex("public.gone"), null, null, null, null, "6", null, null}}),
    };
    auto snapshot = takeSnapshot(server.exec(), true);
    ASSERT_TRUE(snapshot.ok()) << snapshot.error();
    ASSERT_EQ(server.asked,
              (std::vector<std::string>{sessionsStatement({}, kAnyVersion), diskStatement({}, kAnyVersion)}));
    const Snapshot& s = snapshot.value();
    ASSERT_TRUE(s.databases);
    // A database without statistics yet counts no rollbacks and no temporary bytes.
    const std::vector<DatabaseStat> databases = {{"qm_main", 9000000, 40, 900, 100, true, 3, 65536},
                                                 {"postgres", 7000000, 5, 100, 10, true, 2, 0},
                                                 {"locked", 0, 0, 0, 0, false, 0, 0}};
    // Databases come largest first. The one without a size gets 0 with its flag false, and so goes
    // last and can be told from a database that is really empty.
    EXPECT_EQ(*s.databases, databases);
    ASSERT_TRUE(s.tables);
    const std::vector<TableStat> tables = {{"public.big", 90000, 50000, 40000, 1234},
                                           {"public.small", 8192, 8192, 0, -1},
                                           {"public.gone", 0, 0, 0, -1}};
    // For public.gone the NULL sizes turn into 0 but the last figure into -1, the value
    // public.small was sent outright, so 0 there keeps its own meaning.
    EXPECT_EQ(*s.tables, tables);
    // The connected database's size comes from the disk figures.
    EXPECT_EQ(s.server.databaseBytes, 9000000);
    // The server row names qm_main as the connected database and has a NULL size itself; the
    // 9000000 is found only in that database's disk row.
    EXPECT_TRUE(s.server.databaseBytesSampled);
    // The sessions statement does not read the size a second time.
    EXPECT_EQ(server.asked[0].find("pg_database_size"), std::string::npos);
}

TEST(Sampler, FailuresGiveNoSnapshot) {
    // The pid parameter of backendRow is a string and cannot be NULL, so the cell is replaced
    // afterwards.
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
    // Each case has a single defect. The server row comes first in most of them, which is why the
    // faulty row is reported as row 2; rows, like columns, are counted from 1. "inf" is listed
    // apart from "1.5s" because number parsers commonly accept it, yet it is no usable duration.
    const std::vector<Case> cases = {
        {"sessions statement fails",
         {fails("canceling statement due to statement timeout")},
         false,
         "canceling statement due to statement timeout"},
        {"disk statement fails",
         {rows(sessionColumns, {headerRow()}), fails("permission denied for function pg_database_size")},
         true,
         "permission denied"},
        {"no server row",
         {rows(sessionColumns, {userRow("a", "1", "0", "0", "0", "0")})},
         false,
         "no server row"},
        {"unknown kind",
         {rows(sessionColumns, {headerRow(), {"9",  null, null, null, null, null, null, null, null, null,
                                              null, null, null, null, null, null, null, null, null, null}})},
         false,
         "row 2: unknown kind 9"},
        {"wrong shape", {rows({{"kind", pg::int4Type}}, {{"0"}})}, false, "1 columns, not 20"},
        {"negative count",
         {rows(sessionColumns, {headerRow(), userRow("a", "1", "-2", "0", "0", "0")})},
         false,
         "row 2, column 3: not a count: -2"},
        {"pid NULL", {rows(sessionColumns, {headerRow(), withPid(null)})}, false, "row 2, column 2"},
        {"pid not a number", {rows(sessionColumns, {headerRow(), withPid("x1")})}, false, "row 2, column 2"},
        {"blockers not a list",
         {rows(sessionColumns, {headerRow(), withBlockers("1,,2")})},
         false,
         "not a list of integers"},
        {"duration not a number",
         {rows(sessionColumns, {headerRow(), withDuration("1.5s")})},
         false,
         "not a number"},
        {"client port not a number",
         {rows(sessionColumns, {headerRow(),
                                [] {
                                    auto row = backendRow("1", "1", "active");
                                    row[18] = "local";
                                    return row;
                                }()})},
         false,
         "row 2, column 19"},
        {"duration infinite",
         {rows(sessionColumns, {headerRow(), withDuration("inf")})},
         false,
         "not a number"},
        {"disk wrong shape",
         {rows(sessionColumns, {headerRow()}), rows(sessionColumns, {headerRow()})},
         true,
         "20 columns, not 9"},
        {"disk unknown kind",
         {rows(sessionColumns, {headerRow()}),
          rows(diskColumns, {{"5", hex("x"), null, null, null, null, null, null, null}})},
         true,
         "unknown kind 5"},
    };
    for (const Case& c : cases) {
        ScriptedServer server;
        server.answers = c.answers;
        auto snapshot = takeSnapshot(server.exec(), c.withDisk);
        ASSERT_FALSE(snapshot.ok()) << c.name;
        // Only a part of the text is compared, so the wording around it may change without
        // touching the table; the case name in the message tells which entry failed.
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
        // rfind with position 0 can match only at the very start, so this tests for a prefix. The
        // third argument `true` limits a setting to the current transaction, and statements sent
        // in one simple query string share one, so the settings cover the SELECT that follows and
        // do not stay on a pooled connection. Naming pg_temp last keeps temporary tables from
        // hiding catalogue ones, and the hex output is the form the decoder expects.
        EXPECT_EQ(sql.rfind("SELECT pg_catalog.set_config('statement_timeout', '250', true), "
                            "pg_catalog.set_config('search_path', 'pg_catalog, pg_temp', true), "
                            "pg_catalog.set_config('bytea_output', 'hex', true); ",
                            0),
                  0u)
            << sql;
    }
    // The same limit must appear twice: once to shorten the text and once to report that it was
    // longer. If the two differed, a shortened query could pass for a whole one. Both count
    // characters, not bytes.
    EXPECT_NE(sessions.find("left(q.text, 1200)"), std::string::npos);
    EXPECT_NE(sessions.find("length(q.text) > 1200"), std::string::npos);
    // The closing parenthesis belongs to the check: without it, LIMIT 70 would match too.
    EXPECT_NE(disk.find("LIMIT 7)"), std::string::npos);
    // A zero time-out would mean none at all on the server.
    options.statementTimeout = std::chrono::milliseconds(0);
    // Zero is therefore raised to 1 millisecond, the shortest limit the server can hold.
    EXPECT_EQ(
        sessionsStatement(options).rfind("SELECT pg_catalog.set_config('statement_timeout', '1', true)", 0),
        0u);
}

}  // namespace
}  // namespace quillmoor::monitor

namespace quillmoor::monitor {
namespace {

TEST(Sampler, TheDatabaseSizeIsDueAtFirstAndThenOnItsOwnSlowerPace) {
    using namespace std::chrono_literals;
    const auto t0 = std::chrono::steady_clock::time_point{} + 1000s;
    EXPECT_TRUE(databaseSizeDue(std::nullopt, t0));
    EXPECT_FALSE(databaseSizeDue(t0, t0));
    // The interval is inclusive at its end: 29.999 seconds after the last reading the size is not
    // yet due, at 30 seconds it is.
    EXPECT_FALSE(databaseSizeDue(t0, t0 + databaseSizeEvery - 1ms));
    EXPECT_TRUE(databaseSizeDue(t0, t0 + databaseSizeEvery));
    // Several refreshes go by between two sizes at the default interval.
    EXPECT_GE(databaseSizeEvery, 10s);
}

TEST(Sampler, AServerOlderThan12IsNamedAndSentNoSamplingStatement) {
    for (const bool withDisk : {false, true}) {
        ScriptedServer server;
        // The one answer serves the small statement that is sent first; its value does not matter,
        // since the version comes from the executor.
        server.answers = {rows({{"x", pg::textType}}, {{null}})};
        auto snapshot = takeSnapshot(server.versionedExec(110022), withDisk);
        ASSERT_FALSE(snapshot.ok());
        // From version 10 on, the number is the major version times 10000 plus the minor one, so
        // 110022 reads as 11.22.
        EXPECT_EQ(snapshot.error(),
                  "PostgreSQL 11.22 is too old for the live view, which watches PostgreSQL 12 and later");
        // Whether the disk was asked for makes no difference: the refusal comes before either
        // sampling statement is sent.
        EXPECT_EQ(server.asked, std::vector<std::string>{"SELECT NULL"});
    }
}

TEST(Sampler, TextsComeAsBytesAndAreDecodedByTheEncodingTheyWereWrittenIn) {
    ScriptedServer server;
    auto latin1 = backendRow("21", "1", "active", null, "0", std::string("select 'caf\xe9'"));
    // The encoding is a cell of each row, not of the sample, because backends of one server may be
    // connected to databases with different encodings.
    latin1[6] = "8";  // the session's database is LATIN1
    latin1[11] = hex("app\xe9");
    // Role names live in the shared catalogue, in no recorded encoding: they come as they are.
    latin1[8] = hex("jos\xe9");
    auto eucJp = backendRow("22", "2", "active", null, "0", std::string("select '\xa4\xb3'"));
    eucJp[6] = "1";  // EUC_JP
    auto noDatabase = backendRow("23", "3", "active", null, "0", std::string("caf\xe9"));
    noDatabase[6] = null;
    auto user = userRow("jos\xe9", "1", "0", "0", "0", "0");
    server.answers = {rows(sessionColumns, {latin1, headerRow(), eucJp, user, noDatabase})};
    auto snapshot = takeSnapshot(server.exec(), false);
    ASSERT_TRUE(snapshot.ok()) << snapshot.error();
    const Snapshot& s = snapshot.value();
    ASSERT_EQ(s.backends.size(), 3u);
    EXPECT_EQ(s.backends[0].query, "caf\xe9");  // no database: as it came
    // EUC_JP bytes are not converted: they appear as escapes, a backslash, an x and two digits for
    // each byte, so the text stays readable and nothing is lost. The ASCII part is untouched.
    EXPECT_EQ(s.backends[1].query, "select '\\xa4\\xb3'");
    // In LATIN1 the byte E9 is é, which is C3 A9 in UTF-8. This row was sent first but lasted only
    // 1 second, so it is the last of the three.
    EXPECT_EQ(s.backends[2].query, "select 'caf\xc3\xa9'");
    EXPECT_EQ(s.backends[2].application, "app\xc3\xa9");
    EXPECT_EQ(s.backends[2].user, "jos\xe9");
    ASSERT_EQ(s.users.size(), 1u);
    EXPECT_EQ(s.users[0].user, "jos\xe9");

    // A text cell where bytes belong is an error of its row, not a guess.
    ScriptedServer wrong;
    auto plain = backendRow("24", "1", "active");
    // Index 15 is the query, column 16 in the message. Without the leading "\x" the cell cannot be
    // taken for bytes.
    plain[15] = "select 1";
    wrong.answers = {rows(sessionColumns, {headerRow(), plain})};
    auto refused = takeSnapshot(wrong.exec(), false);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "row 2, column 16: not bytes in hex: \"select 1\"");
}

TEST(Sampler, DiskFiguresThatFailLeaveTheSessionsSampleAsItWas) {
    ScriptedServer server;
    server.answers = {rows(sessionColumns, {headerRow(), backendRow("11", "2.5", "active")}),
                      fails("canceling statement due to statement timeout")};
    auto sessions = sampleSessions(server.versionedExec(150010));
    ASSERT_TRUE(sessions.ok()) << sessions.error();
    // A copy, so that the sample as first taken is still there to compare with after the failure.
    Snapshot s = sessions.value();
    auto disk = sampleDisk(server.versionedExec(150010), {}, s);
    ASSERT_FALSE(disk.ok());
    EXPECT_EQ(disk.error(), "canceling statement due to statement timeout");
    // takeSnapshot would fail as a whole here. Calling the two steps separately lets a caller keep
    // the sessions when only the disk figures time out.
    EXPECT_EQ(s.backends, sessions.value().backends);
    EXPECT_FALSE(s.databases);
    EXPECT_FALSE(s.server.databaseBytesSampled);
    // For a supported version, the two calls send exactly one statement each.
    EXPECT_EQ(server.asked.size(), 2u);
}

TEST(Sampler, AQueryThatBeganAfterTheSampleStartedLastsNoLessThanNothing) {
    ScriptedServer server;
    // A slightly negative duration is a valid reading, unlike the malformed ones that fail a
    // sample, so it is raised to zero instead of being refused.
    server.answers = {rows(sessionColumns, {headerRow(), backendRow("11", "-0.000901", "active")})};
    auto snapshot = takeSnapshot(server.exec(), false);
    ASSERT_TRUE(snapshot.ok()) << snapshot.error();
    ASSERT_TRUE(snapshot.value().backends.at(0).durationSeconds);
    // An exact comparison is right, since the value is set to zero and not computed.
    EXPECT_EQ(*snapshot.value().backends[0].durationSeconds, 0.0);
}

}  // namespace
}  // namespace quillmoor::monitor
