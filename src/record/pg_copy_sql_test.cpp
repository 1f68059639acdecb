// Tests of how recording tables and values look in PostgreSQL: types by affinity, quoted names,
// values as parameters (and the ones that become NULL), and the statements' text.
#include "record/pg_copy_sql.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quillmoor::record {
namespace {

TEST(PgTypeFor, FollowsTheAffinityRulesInTheirOrder) {
    const std::pair<const char*, PgType> cases[] = {
        {"INTEGER", PgType::Bigint},
        {"int", PgType::Bigint},
        {"UNSIGNED BIG INT", PgType::Bigint},
        {"POINT", PgType::Bigint},    // INT inside a word still counts, as it does for SQLite
        {"CHARINT", PgType::Bigint},  // INT is looked for before CHAR
        {"TEXT", PgType::Text},
        {"varchar(20)", PgType::Text},
        {"CLOB", PgType::Text},
        {"BLOB", PgType::Bytea},
        {"", PgType::Text},
        {"  ", PgType::Text},
        {"REAL", PgType::Double},
        {"DOUBLE PRECISION", PgType::Double},
        {"FLOAT", PgType::Double},
        {"NUMERIC", PgType::Numeric},
        {"BOOLEAN", PgType::Numeric},
        {"DATE", PgType::Numeric},
    };
    for (const auto& [declared, type] : cases) EXPECT_EQ(pgTypeFor(declared), type) << declared;
}

TEST(QuoteIdent, QuotesEveryNameAndDoublesItsQuotes) {
    EXPECT_EQ(quoteIdent("user"), "\"user\"");
    EXPECT_EQ(quoteIdent("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(quoteIdent("x\"; DROP TABLE t; --"), "\"x\"\"; DROP TABLE t; --\"");
}

SqliteValue integer(std::int64_t v) { return {SqliteValue::Kind::Integer, v, 0, {}}; }
SqliteValue real(double v) { return {SqliteValue::Kind::Real, 0, v, {}}; }
SqliteValue text(std::string v) { return {SqliteValue::Kind::Text, 0, 0, std::move(v)}; }
SqliteValue blob(std::string v) { return {SqliteValue::Kind::Blob, 0, 0, std::move(v)}; }

TEST(PgValue, ConvertsWhatTheColumnCanHoldAndNullsTheRest) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        PgType type;
        SqliteValue value;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {PgType::Bigint, {}, std::nullopt},
        {PgType::Text, {}, std::nullopt},
        {PgType::Bigint, integer(-9223372036854775807 - 1), "-9223372036854775808"},
        {PgType::Bigint, real(41.6), "42"},
        {PgType::Bigint, real(-2.5), "-3"},
        {PgType::Bigint, real(1e19), std::nullopt},
        {PgType::Bigint, real(inf), std::nullopt},
        {PgType::Bigint, text("17"), "17"},
        {PgType::Bigint, text("17 "), std::nullopt},
        {PgType::Bigint, text("seventeen"), std::nullopt},
        {PgType::Bigint, blob("\x01"), std::nullopt},
        // Every digit a double needs, so a time to the microsecond comes back whole.
        {PgType::Double, real(1766345698.123456), "1766345698.123456"},
        {PgType::Double, real(0.1), "0.10000000000000001"},
        {PgType::Double, real(-inf), "-Infinity"},
        {PgType::Double, integer(5), "5"},
        {PgType::Double, text("2.5"), "2.5"},
        {PgType::Double, text(""), std::nullopt},
        {PgType::Double, text("2.5x"), std::nullopt},
        {PgType::Numeric, real(inf), std::nullopt},
        {PgType::Numeric, real(0.5), "0.5"},
        {PgType::Text, text("select 1;\n-- é"), "select 1;\n-- é"},
        {PgType::Text, text(std::string("a\0b", 3)),
         "a\xEF\xBF\xBD"
         "b"},
        {PgType::Text, text("caf\xE9"), "caf\xEF\xBF\xBD"},
        {PgType::Text, integer(7), "7"},
        {PgType::Text, real(0.25), "0.25"},
        {PgType::Bytea, blob(std::string("\x00\xff\x10", 3)), "\\x00ff10"},
        {PgType::Bytea, text("AB"), "\\x4142"},
        {PgType::Bytea, integer(12), "\\x3132"},
    };
    for (const auto& c : cases) {
        const auto got = pgValue(c.type, c.value);
        EXPECT_EQ(got, c.want) << pgTypeName(c.type) << " from kind " << static_cast<int>(c.value.kind) << " "
                               << c.value.bytes << c.value.integer << " " << c.value.real;
    }
}

TEST(CopyStatements, NameEveryColumnQuotedAndNumberTheParametersRowByRow) {
    const std::vector<CopyColumn> columns = {{"user", PgType::Text}, {"taken_at", PgType::Double}};
    EXPECT_EQ(
        createTableSql("quillmoor", "sessions", columns),
        "CREATE TABLE IF NOT EXISTS \"quillmoor\".\"sessions\" (recording uuid NOT NULL, \"user\" text, "
        "\"taken_at\" double precision)");
    EXPECT_EQ(addColumnSql("q", "t", {"n", PgType::Bigint}),
              "ALTER TABLE \"q\".\"t\" ADD COLUMN IF NOT EXISTS \"n\" bigint");
    EXPECT_EQ(
        insertSql("q", "t", columns, 2),
        "INSERT INTO \"q\".\"t\" (recording, \"user\", \"taken_at\") VALUES ($1, $2, $3), ($4, $5, $6)");
}

}  // namespace
}  // namespace quillmoor::record
