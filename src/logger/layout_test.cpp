/*
 * Pins the log layouts byte for byte by comparing whole lines with expected text, so a changed
 * blank, quote or escape fails a test. Times are built from calendar values and passed to rfc3339,
 * while the plain layout takes its time as ready text. The plain layout is checked through a table
 * of cases, and the coloured one through its level prefix, its padding and its fields. No clock,
 * file or terminal is involved, and the tests can run in any order.
 */
#include "logger/layout.hpp"

#include <gtest/gtest.h>

namespace quillmoor::logger {
namespace {

// Takes the year and month as people write them and converts to what std::tm stores: years since
// 1900 and months from zero. The weekday and day of the year stay zero, as rfc3339 does not read
// them.
std::tm at(int year, int month, int day, int hour, int minute, int second, long offset) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_gmtoff = offset;
    return t;
}

// Covers both signs, zero, and offsets that are not whole hours. -(5 * 3600 + 30 * 60) is -19800
// seconds, which must come out as -05:30 with a single sign.
TEST(Rfc3339, OffsetsAndZ) {
    EXPECT_EQ(rfc3339(at(2020, 11, 5, 14, 3, 7, 3600)), "2020-11-05T14:03:07+01:00");
    EXPECT_EQ(rfc3339(at(2021, 1, 2, 3, 4, 5, 0)), "2021-01-02T03:04:05Z");
    EXPECT_EQ(rfc3339(at(1999, 12, 31, 23, 59, 59, -(5 * 3600 + 30 * 60))), "1999-12-31T23:59:59-05:30");
    EXPECT_EQ(rfc3339(at(2024, 6, 7, 8, 9, 0, 13 * 3600 + 45 * 60)), "2024-06-07T08:09:00+13:45");
}

// The text in `what` is printed when a case fails, to tell which row of the table broke.
struct PlainCase {
    const char* what;
    Level level;
    std::string message;
    Fields fields;
    std::string line;
};

TEST(PlainLine, Layout) {
    const std::string t = "time=\"2020-11-05T14:03:07+01:00\" ";
    // Fields are given out of order on purpose where sorting matters: Z, a, b shows byte order,
    // with capitals before small letters. In the last case the accented letter is kept as it is,
    // while control bytes, the no-break space and the stray byte 0xff are escaped. That string is
    // given its length of 5 explicitly.
    const PlainCase cases[] = {
        {"bare message and field",
         Level::Info,
         "created",
         {{"file", "pg01"}},
         t + "level=info msg=created file=pg01\n"},
        {"key with a blank",
         Level::Warning,
         "duplicate configuration file names not allowed",
         {{"duplicate file", "pg01"}},
         t + "level=warning msg=\"duplicate configuration file names not allowed\" duplicate file=pg01\n"},
        {"integer, sorted keys, leading blank",
         Level::Info,
         " count postgres users on host",
         {{"users", "postgres"}, {"session", std::int64_t{3}}},
         t + "level=info msg=\" count postgres users on host\" session=3 users=postgres\n"},
        {"empty message left out",
         Level::Error,
         "",
         {{"filepath", "/h/.quillmoor/hosts"}},
         t + "level=error filepath=/h/.quillmoor/hosts\n"},
        {"no message and no fields", Level::Debug, "", {}, t + "level=debug\n"},
        {"empty value", Level::Info, "x", {{"empty", ""}}, t + "level=info msg=x empty=\n"},
        {"negative integer",
         Level::Fatal,
         "boom",
         {{"n", std::int64_t{-42}}},
         t + "level=fatal msg=boom n=-42\n"},
        {"upper case sorts first",
         Level::Info,
         "m",
         {{"b", "1"}, {"Z", "2"}, {"a", "3"}},
         t + "level=info msg=m Z=2 a=3 b=1\n"},
        {"own items moved aside and sorted by the longer key",
         Level::Info,
         "own",
         {{"msg", "m"}, {"time", "t"}, {"level", "l"}, {"file", "f"}, {"g", "x"}},
         t + "level=info msg=own fields.level=l fields.msg=m fields.time=t file=f g=x\n"},
        {"escapes keep one line",
         Level::Warning,
         "a\"b\\c\nd",
         {{"v", "caf\xc3\xa9"}, {"w", std::string("\x01\x7f\xc2\xa0\xff", 5)}},
         t + "level=warning msg=\"a\\\"b\\\\c\\nd\" v=\"caf\xc3\xa9\" w=\"\\x01\\u007f\\u00a0\\xff\"\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plainLine("2020-11-05T14:03:07+01:00", c.level, c.message, c.fields), c.line) << c.what;
}

// With neither message nor fields, the line ends right after the level, with no trailing blank.
TEST(PlainLine, TimeIsQuotedEvenWithZ) {
    EXPECT_EQ(plainLine("2021-01-02T03:04:05Z", Level::Info, "", {}),
              "time=\"2021-01-02T03:04:05Z\" level=info\n");
}

// Being a std::string, it lets the expectations below join it to literals with a plain +.
const std::string esc = "\x1b";

// The notice is 43 characters, one short of the width, so it gets one blank of padding and then
// the fixed separator: two blanks in all. The size assertion stops the test early if the text is
// edited and that sum no longer holds.
TEST(ColouredLine, FallbackNotice) {
    const std::string notice = "Failed to log to file, using default stderr";
    ASSERT_EQ(notice.size(), 43u);
    EXPECT_EQ(colouredLine(0, Level::Info, notice, {}),
              esc + "[36mINFO" + esc + "[0m[0000] " + notice + "  \n");
}

// The heads leave out the first escape character, which the comparison adds. The seconds run from
// one digit to six, showing zero padding below 1000 and growth beyond four digits.
TEST(ColouredLine, LevelsColoursAndSeconds) {
    const struct {
        Level level;
        long long seconds;
        std::string head;
    } cases[] = {
        {Level::Fatal, 7, "[31mFATA" + esc + "[0m[0007]"},
        {Level::Error, 61, "[31mERRO" + esc + "[0m[0061]"},
        {Level::Warning, 999, "[33mWARN" + esc + "[0m[0999]"},
        {Level::Info, 1234, "[36mINFO" + esc + "[0m[1234]"},
        {Level::Debug, 123456, "[37mDEBU" + esc + "[0m[123456]"},
    };
    // One letter and 43 blanks make the 44-character column; the separator is added in the
    // comparison.
    const std::string padded = "m" + std::string(43, ' ');
    for (const auto& c : cases)
        EXPECT_EQ(colouredLine(c.seconds, c.level, "m", {}), esc + c.head + " " + padded + " \n") << c.head;
}

TEST(ColouredLine, MessageWidthAndFields) {
    const std::string head = esc + "[33mWARN" + esc + "[0m[0002] ";
    const std::string long45(45, 'x');
    // One trailing line feed goes; width counts characters, not bytes; long text is kept whole.
    EXPECT_EQ(colouredLine(2, Level::Warning, "done\n\n", {}),
              head + "done\n" + std::string(39, ' ') + " \n");
    // The word is five bytes but four characters, so 40 blanks are due; counting bytes would give
    // 39.
    EXPECT_EQ(colouredLine(2, Level::Warning, "caf\xc3\xa9", {}),
              head + "caf\xc3\xa9" + std::string(40, ' ') + " \n");
    // At 45 characters the text is past the column, so only the separator follows it.
    EXPECT_EQ(colouredLine(2, Level::Warning, long45, {}), head + long45 + " \n");
    // An empty message still fills the column with 44 blanks. Two more follow before the first
    // key: the separator and the blank each field starts with. The renamed "fields.msg" sorts
    // ahead of "session" and "users", although it was given last.
    EXPECT_EQ(
        colouredLine(2, Level::Warning, "", {{"users", "a b"}, {"session", std::int64_t{3}}, {"msg", "x"}}),
        head + std::string(44, ' ') + " " + " " + esc + "[33mfields.msg" + esc + "[0m=x" + " " + esc +
            "[33msession" + esc + "[0m=3" + " " + esc + "[33musers" + esc + "[0m=\"a b\"\n");
}

}  // namespace
}  // namespace quillmoor::logger
