/*
 * Runs the two monitoring queries on scripted answers, so no server is needed. ScriptedServer
 * hands out a runner that notes each statement and returns the next answer in line, and rows and
 * fails build those answers. This lets the tests check which statements ran and in what order, as
 * well as the result or error that comes back. The log lines are checked too, because userSessions
 * writes entries while it reads and connUse writes none.
 */
#include "database/queries.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "log_fixture.hpp"
#include "platform/settings/store.hpp"

namespace quillmoor::database {
namespace {
namespace fs = std::filesystem;
namespace pg = platform::pg;
using platform::sys::Result;

// Answers statements in order from a script and remembers what was asked.
struct ScriptedServer {
    // Functions and not finished results, so each answer is made when its statement runs.
    std::vector<std::function<Result<pg::QueryResult>()>> answers;
    // Also serves as the position in the script: its size tells which answer is due.
    std::vector<std::string> asked;

    // The runner keeps a pointer to this object, so the server must outlive it and stay where it
    // is.
    RunStatement runner() {
        return [this](std::string_view sql) {
            // Noted before the check below, so a statement too many is also visible in asked. The
            // first statement makes the size 1 and gets answers[0].
            asked.emplace_back(sql);
            if (asked.size() > answers.size())
                return Result<pg::QueryResult>::failure("unexpected statement");
            return answers[asked.size() - 1]();
        };
    }
};

// The lambda keeps its own copies, since the parameters are gone by the time the answer is asked
// for.
std::function<Result<pg::QueryResult>()> rows(std::vector<pg::ColumnDef> columns,
                                              std::vector<std::vector<pg::Cell>> cells) {
    return [columns, cells] { return Result<pg::QueryResult>::success(pg::makeResult(columns, cells)); };
}

std::function<Result<pg::QueryResult>()> fails(std::string error) {
    return [error] { return Result<pg::QueryResult>::failure(error); };
}

// userSessions reads by position, the name from column 0 and the count from column 1, so this
// order matters and the column names do not.
const std::vector<pg::ColumnDef> sessionColumns = {{"usename", 19}, {"count", pg::int8Type}};

// The statements are spelled out again here and not taken from queries.hpp, so a change to their
// wording there makes the tests fail.
constexpr const char* sessionsSql =
    "select usename, count(usename) from pg_stat_activity where usename is not null group by usename";
constexpr const char* sumSql = "SELECT sum(numbackends) FROM pg_stat_database;";
constexpr const char* limitSql = "show max_connections";

class MonitoringQueries : public quillmoor::testing::LogDirFixture {};

TEST_F(MonitoringQueries, SessionsInServerOrderWithOneEntryEach) {
    ScriptedServer server;
    // zed comes before amy smith, so sorting by name would be noticed.
    server.answers = {rows(sessionColumns, {{"zed", "2"}, {"amy smith", "1"}})};
    auto sessions = userSessions(server.runner());
    ASSERT_TRUE(sessions.ok()) << sessions.error();
    const std::vector<model::Session> expected = {{"zed", 2}, {"amy smith", 1}};
    EXPECT_EQ(sessions.value(), expected);
    EXPECT_EQ(server.asked, std::vector<std::string>{sessionsSql});
    // The name with a blank is quoted in its users field, while zed is not.
    const std::vector<std::string> lines = {
        "level=info msg=\" count zed users on host\" session=2 users=zed",
        "level=info msg=\" count amy smith users on host\" session=1 users=\"amy smith\"",
    };
    EXPECT_EQ(logLines(), lines);
}

TEST_F(MonitoringQueries, NoRowsGiveAnEmptyListAndNoEntries) {
    ScriptedServer server;
    // No rows is a success for the session list, whereas connUse reports it as an error.
    server.answers = {rows(sessionColumns, {})};
    auto sessions = userSessions(server.runner());
    ASSERT_TRUE(sessions.ok()) << sessions.error();
    EXPECT_TRUE(sessions.value().empty());
    EXPECT_TRUE(logLines().empty());
}

TEST_F(MonitoringQueries, FailedSessionsStatementRecordsNothing) {
    ScriptedServer server;
    server.answers = {fails("connection refused")};
    auto sessions = userSessions(server.runner());
    ASSERT_FALSE(sessions.ok());
    EXPECT_EQ(sessions.error(), "connection refused");
    EXPECT_TRUE(logLines().empty());
}

TEST_F(MonitoringQueries, RowThatFailsToReadIsStillRecordedThenStops) {
    ScriptedServer server;
    // bob's count is NULL, so that read fails and the count stays 0. The entry is written before
    // the error is returned, which gives two lines, and cat is never reached. The failure also
    // takes the place of the list, so amy's session is not returned.
    server.answers = {rows(sessionColumns, {{"amy", "3"}, {"bob", std::nullopt}, {"cat", "1"}})};
    auto sessions = userSessions(server.runner());
    ASSERT_FALSE(sessions.ok());
    EXPECT_NE(sessions.error().find("NULL"), std::string::npos) << sessions.error();
    const std::vector<std::string> lines = {
        "level=info msg=\" count amy users on host\" session=3 users=amy",
        "level=info msg=\" count bob users on host\" session=0 users=bob",
    };
    EXPECT_EQ(logLines(), lines);
}

TEST_F(MonitoringQueries, GaugeFromBothReadings) {
    ScriptedServer server;
    // The sum arrives as an integer column and the limit as text; both have to come out as
    // numbers.
    server.answers = {rows({{"sum", pg::int8Type}}, {{"5"}}),
                      rows({{"max_connections", pg::textType}}, {{"100"}})};
    auto gauge = connUse(server.runner());
    ASSERT_TRUE(gauge.ok()) << gauge.error();
    EXPECT_EQ(gauge.value(), (model::Guage{5, 100}));
    EXPECT_EQ(server.asked, (std::vector<std::string>{sumSql, limitSql}));
    EXPECT_TRUE(logLines().empty());
}

struct GaugeFailure {
    const char* name;
    std::vector<std::function<Result<pg::QueryResult>()>> answers;
    std::string errorPart;      // must appear in the error
    std::size_t statementsRun;  // a failed first step never runs the second
};

TEST_F(MonitoringQueries, GaugeReportsTheErrorOfTheStepThatFailed) {
    const auto sum = [](pg::Cell cell) { return rows({{"sum", pg::int8Type}}, {{cell}}); };
    const auto limit = [](pg::Cell cell) { return rows({{"max_connections", pg::textType}}, {{cell}}); };
    // Each case scripts both answers, even where the second must not be asked for. With a NULL sum
    // the second would fail with different words, so errorPart shows which step was reported and
    // statementsRun shows where it stopped.
    const GaugeFailure cases[] = {
        {"first statement fails", {fails("first broke"), limit("100")}, "first broke", 1},
        {"sum is NULL", {sum(std::nullopt), fails("second broke")}, "NULL", 1},
        {"no row at all", {rows({{"sum", pg::int8Type}}, {}), limit("100")}, "no rows in result set", 1},
        {"second statement fails", {sum("5"), fails("second broke")}, "second broke", 2},
        {"limit is not a number", {sum("5"), limit("100kB")}, "\"100kB\"", 2},
        {"limit is NULL", {sum("5"), limit(std::nullopt)}, "NULL", 2},
    };
    for (const auto& c : cases) {
        // A new server for each case, because asked has to start empty for the answers to line up.
        ScriptedServer server;
        server.answers = c.answers;
        auto gauge = connUse(server.runner());
        ASSERT_FALSE(gauge.ok()) << c.name;
        EXPECT_NE(gauge.error().find(c.errorPart), std::string::npos) << c.name << ": " << gauge.error();
        EXPECT_EQ(server.asked.size(), c.statementsRun) << c.name;
    }
}

}  // namespace
}  // namespace quillmoor::database
