/*
 * Checks the integer parser directly, then the cell readers of QueryResult on results that
 * makeResult builds in memory. No server is needed, but the client library must load, or
 * makeResult throws. The reader tests cover the same rules from several sides: a value comes back
 * whole, while a NULL, a malformed number or a cell out of range gives an error instead of a
 * default.
 */
#include "platform/pg/result.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quillmoor::platform::pg {
namespace {

TEST(ParseDecimalInt64, AcceptsSignedDecimalsThatFit) {
    constexpr auto maxValue = std::numeric_limits<std::int64_t>::max();
    constexpr auto minValue = std::numeric_limits<std::int64_t>::min();
    // The last two are the exact ends of the range, where the overflow check must still let the
    // final digit through.
    const std::pair<std::string, std::int64_t> good[] = {
        {"0", 0},
        {"100", 100},
        {"+7", 7},
        {"-7", -7},
        {"007", 7},
        {"-0", 0},
        {"9223372036854775807", maxValue},
        {"-9223372036854775808", minValue},
    };
    for (const auto& [text, value] : good) {
        auto parsed = parseDecimalInt64(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(*parsed, value) << text;
    }
}

TEST(ParseDecimalInt64, RefusesEverythingElse) {
    // The number one above the maximum passes every digit and is refused only when its sign is
    // turned, while the one below the minimum stops at its last digit. The digit from another
    // script is made of bytes outside '0' to '9', and the explicit length keeps the zero byte in
    // the last case.
    const std::string bad[] = {
        "",
        "+",
        "-",
        "+-5",
        "--5",
        " 5",
        "5 ",
        "5\n",
        "1_000",
        "0x10",
        "1e3",
        "5.0",
        "١",
        "9223372036854775808",
        "-9223372036854775809",
        "99999999999999999999",
        std::string("5\0", 2),
    };
    for (const auto& text : bad) EXPECT_FALSE(parseDecimalInt64(text).has_value()) << text;
}

// One row holding an int8 count, an int4, a text setting, a NULL int8 and a NULL text.
QueryResult sampleRow() {
    return makeResult({{"count", int8Type},
                       {"small", int4Type},
                       {"setting", textType},
                       {"sum", int8Type},
                       {"name", textType}},
                      {{"42", "-3", "100", std::nullopt, std::nullopt}});
}

TEST(QueryResultReader, IntegersFromIntegerAndTextColumns) {
    QueryResult r = sampleRow();
    ASSERT_EQ(r.rowCount(), 1);
    ASSERT_EQ(r.columnCount(), 5);
    EXPECT_EQ(r.columnType(0), int8Type);
    EXPECT_EQ(r.columnType(2), textType);
    EXPECT_EQ(r.integer(0, 0).value(), 42);
    EXPECT_EQ(r.integer(0, 1).value(), -3);
    // The column is of type text, yet its content parses as a number.
    EXPECT_EQ(r.integer(0, 2).value(), 100);
    EXPECT_EQ(r.text(0, 2).value(), "100");
}

TEST(QueryResultReader, NullFailsForEveryKindOfRead) {
    QueryResult r = sampleRow();
    // One NULL in an int8 column and one in a text column, so that neither type hides it behind a
    // 0 or an empty string.
    for (int column : {3, 4}) {
        EXPECT_TRUE(r.isNull(0, column));
        auto asInteger = r.integer(0, column);
        ASSERT_FALSE(asInteger.ok());
        EXPECT_NE(asInteger.error().find("NULL"), std::string::npos) << asInteger.error();
        EXPECT_FALSE(r.text(0, column).ok());
    }
    EXPECT_FALSE(r.isNull(0, 0));
}

TEST(QueryResultReader, TextThatIsNotAnIntegerFailsAndNamesTheValue) {
    // The last value is 2 to the power 64: all digits, but too large for a signed 64-bit integer.
    const std::string values[] = {"100kB", "", " 1", "1.5", "18446744073709551616"};
    for (const auto& value : values) {
        QueryResult r = makeResult({{"setting", textType}}, {{value}});
        auto read = r.integer(0, 0);
        ASSERT_FALSE(read.ok()) << value;
        // The quotes are part of the search; without them the empty value would be found in every
        // message.
        EXPECT_NE(read.error().find('"' + value + '"'), std::string::npos) << read.error();
    }
}

TEST(QueryResultReader, TextKeepsEmptyAndBinaryValuesWhole) {
    // Without the length, the string would end at the zero byte and hold only "a".
    const std::string withNul("a\0b", 3);
    QueryResult r = makeResult({{"a", textType}, {"b", textType}}, {{"", withNul}});
    EXPECT_EQ(r.text(0, 0).value(), "");
    EXPECT_FALSE(r.isNull(0, 0));
    EXPECT_EQ(r.text(0, 1).value(), withNul);
}

TEST(QueryResultReader, CellsOutsideTheResultFail) {
    QueryResult r = makeResult({{"n", int8Type}}, {{"1"}, {"2"}});
    EXPECT_EQ(r.integer(1, 0).value(), 2);
    // Row and column pairs: one past the end and one below zero, for each direction in turn.
    const std::pair<int, int> outside[] = {{2, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& [row, column] : outside) {
        EXPECT_FALSE(r.integer(row, column).ok()) << row << "," << column;
        EXPECT_FALSE(r.text(row, column).ok()) << row << "," << column;
        EXPECT_FALSE(r.isNull(row, column));
    }
    // The only column is 0, so 1 is already outside.
    EXPECT_EQ(r.columnType(1), 0u);
}

TEST(QueryResultReader, EmptyAndMovedFromResultsHaveNoRows) {
    QueryResult none;
    EXPECT_EQ(none.rowCount(), 0);
    EXPECT_FALSE(none.text(0, 0).ok());

    QueryResult first = makeResult({{"n", int8Type}}, {{"5"}});
    // Moving leaves a null result behind, which is why the row count of the source is 0 and only
    // one of the two releases the rows.
    QueryResult second = std::move(first);
    EXPECT_EQ(first.rowCount(), 0);  // NOLINT(bugprone-use-after-move): the moved-from state is defined
    EXPECT_EQ(second.integer(0, 0).value(), 5);
    // Assigns over a result that still holds a row, so the old one has to be released before the
    // new one is taken.
    second = makeResult({{"n", int8Type}}, {{"6"}, {"7"}});
    EXPECT_EQ(second.rowCount(), 2);
}

TEST(MakeResult, RefusesRowsOfTheWrongWidth) {
    // The throw comes after the client's result has been made, so its owner releases it on the way
    // out.
    EXPECT_THROW(makeResult({{"a", textType}, {"b", textType}}, {{"only one"}}), std::invalid_argument);
}

}  // namespace
}  // namespace quillmoor::platform::pg
