// Rates of the top statements between two readings, and the advice when they cannot be read.
#include "monitor/statements.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quillmoor::monitor {
namespace {

// Compares hand-made readings and checks the rates that come out, then checks the advice and the
// statement text as plain strings, so no server is needed. The stat helper fixes user and database
// and derives the query text from the id, so two entries with one id are the same statement unless
// a test changes another field. Each rate case passes an earlier and a later sample, whose epoch
// is in seconds.
StatementStat stat(std::int64_t queryId, std::int64_t calls, double totalMs, std::int64_t rows = 0) {
    StatementStat s;
    s.queryId = queryId;
    s.userId = 10;
    s.databaseId = 5;
    s.query = "q" + std::to_string(queryId);
    s.calls = calls;
    s.totalMs = totalMs;
    s.rows = rows;
    return s;
}

// A sample holding as many statements as its limit may have left some out; one holding fewer is
// whole. The cases below use 50 for a whole list and 1 for a cut one.
StatementsSample sample(double epoch, std::size_t limit, std::vector<StatementStat> statements) {
    return {epoch, limit, std::move(statements)};
}

TEST(StatementRates, ChangeOverTheIntervalMostTimeFirst) {
    // Ten seconds apart, statement 1 gains 20 calls, 200 ms and 40 rows: 2 calls/s, 20 ms/s, 4
    // rows/s and a mean of 200 / 20 = 10 ms. Statement 2 gains 500 calls and 1000 ms: 50 calls/s,
    // 100 ms/s and a mean of 2 ms.
    const auto before = sample(100, 50, {stat(1, 10, 100, 10), stat(2, 1000, 50)});
    const auto after = sample(110, 50, {stat(1, 30, 300, 50), stat(2, 1500, 1050)});
    const auto rates = statementRates(before, after);
    ASSERT_EQ(rates.size(), 2u);
    EXPECT_EQ(rates[0].now.queryId, 2);  // 100 ms/s against 20 ms/s
    EXPECT_DOUBLE_EQ(rates[0].callsPerSecond, 50);
    EXPECT_DOUBLE_EQ(rates[0].timeMsPerSecond, 100);
    EXPECT_DOUBLE_EQ(*rates[0].meanMs, 2);
    EXPECT_EQ(rates[1].now.queryId, 1);
    EXPECT_DOUBLE_EQ(rates[1].callsPerSecond, 2);
    EXPECT_DOUBLE_EQ(*rates[1].meanMs, 10);
    EXPECT_DOUBLE_EQ(rates[1].rowsPerSecond, 4);
}

TEST(StatementRates, OnlyHonestFigures) {
    struct Case {
        const char* name;
        StatementsSample before, after;
        std::vector<std::int64_t> rated;  // query ids with a rate, in order
    };
    // Going from -huge to huge gains about twice what the type can hold, so a plain 64-bit
    // subtraction would overflow.
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    // In the first case statement 1 gains nothing and is still rated, at zero, behind statement 2
    // with its 5 ms.
    const Case cases[] = {
        {"a new statement counts from zero when the earlier list was whole",
         sample(0, 50, {stat(1, 1, 1)}),
         sample(10, 50, {stat(1, 1, 1), stat(2, 5, 5)}),
         {2, 1}},
        {"a new statement has no rate when the earlier list was cut at its limit",
         sample(0, 1, {stat(1, 1, 1)}),
         sample(10, 1, {stat(2, 5, 5)}),
         {}},
        {"a counter that went down is a reset, not a negative rate",
         sample(0, 50, {stat(1, 100, 100)}),
         sample(10, 50, {stat(1, 3, 3)}),
         {}},
        {"no time passed on the server's clock",
         sample(10, 50, {stat(1, 1, 1)}),
         sample(10, 50, {stat(1, 2, 2)}),
         {}},
        {"the same id under another top level is another statement",
         sample(0, 1, {stat(1, 1, 1)}),
         [] {
             // Both lists are full at one entry, so this one can be neither matched nor counted
             // from zero. A match by id alone would give it a rate.
             auto s = stat(1, 2, 2);
             s.topLevel = false;
             return sample(10, 1, {s});
         }(),
         {}},
        {"counters at the ends of the range do not wrap",
         sample(0, 50, {stat(1, -huge, 0)}),
         sample(10, 50, {stat(1, huge, 0)}),
         {1}},
    };
    for (const auto& c : cases) {
        std::vector<std::int64_t> got;
        for (const auto& r : statementRates(c.before, c.after)) {
            got.push_back(r.now.queryId);
            // The ids alone would not show a wrapped difference, which could still list the
            // statement but with a negative rate.
            EXPECT_GE(r.callsPerSecond, 0) << c.name;
        }
        EXPECT_EQ(got, c.rated) << c.name;
    }
}

TEST(StatementRates, NoCallsMeansNoMean) {
    // Four calls in both readings: the statement keeps its place in the list, but a mean would
    // divide by zero calls, so it stays empty.
    const auto rates = statementRates(sample(0, 50, {stat(1, 4, 10)}), sample(5, 50, {stat(1, 4, 10)}));
    ASSERT_EQ(rates.size(), 1u);
    EXPECT_FALSE(rates[0].meanMs);
}

TEST(StatementsAdvice, SaysHowToAddTheExtension) {
    EXPECT_EQ(statementsAdvice({StatementsSource::State::Ready, "public"}), "");
    // Only the setting or command that the user needs is looked for, which leaves the rest of the
    // wording free to change.
    EXPECT_NE(
        statementsAdvice({StatementsSource::State::NotLoaded, "public"}).find("shared_preload_libraries"),
        std::string::npos);
    EXPECT_NE(statementsAdvice({StatementsSource::State::NotInstalled, ""}).find("CREATE EXTENSION"),
              std::string::npos);
}

TEST(TopStatementsStatement, NamesTheTimeColumnOfTheVersionAndQuotesTheSchema) {
    const StatementsSource source{StatementsSource::State::Ready, "odd\"schema"};
    // 12 comes before both the renamed time column (13) and toplevel (14), and 16 after both, so
    // the pair covers both sides of each switch.
    const auto v12 = topStatementsStatement(source, 120017, 50, 200, std::chrono::milliseconds(500));
    const auto v16 = topStatementsStatement(source, 160004, 50, 200, std::chrono::milliseconds(500));
    EXPECT_NE(v12.find("s.total_time"), std::string::npos);
    EXPECT_EQ(v12.find("toplevel"), std::string::npos);
    EXPECT_NE(v16.find("s.total_exec_time"), std::string::npos);
    EXPECT_NE(v16.find("s.toplevel"), std::string::npos);
    // The quote inside the schema name is doubled; left single, it would end the quoted identifier
    // early.
    EXPECT_NE(v16.find("\"odd\"\"schema\".pg_stat_statements"), std::string::npos);
}

}  // namespace
}  // namespace quillmoor::monitor
