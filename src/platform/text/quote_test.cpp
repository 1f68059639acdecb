/*
 * Checks the printable test and the quoting forms from tables of inputs and expected results. The
 * expected strings are C++ literals of text that is itself escaped, so a doubled backslash stands
 * for one backslash in the output. The string functions get UTF-8 bytes, often spelled with \x
 * escapes, while isPrint and quoteChar get code points directly. The tests share no state and can
 * run in any order.
 */
#include "platform/text/quote.hpp"

#include <gtest/gtest.h>

namespace quillmoor::platform::text {
namespace {

// Pairs of neighbours pin the range ends: 0xD7A3 is printable and 0xD7A4 is not, 0x2A6DF is and
// 0x2A6E0 is not, so a table range that ends one too early or too late there fails.
TEST(IsPrint, CategoriesAndRanges) {
    const struct {
        char32_t c;
        bool printable;
    } cases[] = {
        {U' ', true},
        {U'a', true},
        {U'~', true},
        {0x1F, false},
        {0x7F, false},
        {0x80, false},
        {0xA0, false},
        {0xA1, true},
        {0xAD, false},
        {0x301, true},
        {0x378, false},
        {0x2028, false},
        {0x200B, false},
        {0x3000, false},
        {0x30C4, true},
        {0xFEFF, false},
        {0xFFFD, true},
        {0xFFFE, false},
        {0xD800, false},
        {0xE000, false},
        // Blocks listed only by their first and last lines.
        {0x3400, true},
        {0x4DBF, true},
        {0x9FA5, true},
        {0xAC00, true},
        {0xD7A3, true},
        {0xD7A4, false},
        {0x20000, true},
        {0x2A6DF, true},
        {0x2A6E0, false},
        {0x323AF, true},
        {0x1F600, true},
        {0xE0001, false},
        {0x10FFFD, false},
        {0x110000, false},
        {0x0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isPrint(c.c), c.printable) << std::hex << static_cast<unsigned>(c.c);
}

struct QuoteCase {
    std::string in;
    std::string quoted;  // quote()
    std::string logged;  // logValue()
};

TEST(Quote, EscapesAndLogValues) {
    // The literal with \xff is split before the b, which is a hex digit and would be read into the
    // escape. The row that starts with a NUL gives its length of 4, as the string would otherwise
    // be empty.
    const QuoteCase cases[] = {
        {"", "\"\"", ""},
        {"pg01", "\"pg01\"", "pg01"},
        {"a-b.c_d/e^f+g@h", "\"a-b.c_d/e^f+g@h\"", "a-b.c_d/e^f+g@h"},
        {"two words", "\"two words\"", "\"two words\""},
        {" lead", "\" lead\"", "\" lead\""},
        {"a:b", "\"a:b\"", "\"a:b\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\"", "\"say \\\"hi\\\"\""},
        {"back\\slash", "\"back\\\\slash\"", "\"back\\\\slash\""},
        {"\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\"", "\"\\a\\b\\f\\n\\r\\t\\v\""},
        {std::string("\0\x01\x1b\x1f", 4), "\"\\x00\\x01\\x1b\\x1f\"", "\"\\x00\\x01\\x1b\\x1f\""},
        {"del\x7f", "\"del\\x7f\"", "\"del\\u007f\""},
        {"nb\xc2\xa0sp", "\"nb\\u00a0sp\"", "\"nb\\u00a0sp\""},
        {"\xc2\x85", "\"\\u0085\"", "\"\\u0085\""},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\"", "\"caf\xc3\xa9\""},
        {"\xe3\x83\x84", "\"\xe3\x83\x84\"", "\"\xe3\x83\x84\""},
        {"\xef\xbf\xbd", "\"\xef\xbf\xbd\"", "\"\xef\xbf\xbd\""},
        {"zw\xe2\x80\x8bsp", "\"zw\\u200bsp\"", "\"zw\\u200bsp\""},
        {"\xf3\xa0\x80\x81", "\"\\U000e0001\"", "\"\\U000e0001\""},
        {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\"", "\"\xf0\x9f\x98\x80\""},
        // Invalid UTF-8: every offending byte on its own, the following valid text kept.
        {"a\xff"
         "b",
         "\"a\\xffb\"", "\"a\\xffb\""},
        {"\xe2\x80", "\"\\xe2\\x80\"", "\"\\xe2\\x80\""},
        {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\"", "\"\\xed\\xa0\\x80\""},
        {"\xc0\xaf", "\"\\xc0\\xaf\"", "\"\\xc0\\xaf\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quote(c.in), c.quoted) << c.in;
        EXPECT_EQ(logValue(c.in), c.logged) << c.in;
    }
}

TEST(BackQuote, PlainTextOrFallbackToQuote) {
    // Blanks, double quotes and backslashes stay unescaped between back quotes. A single back
    // quote, tab or bad byte changes the form of the whole text, and the back quote then stands
    // bare inside double quotes.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", "``"},
        {"load", "`load`"},
        {"two words \"x\" \\", "`two words \"x\" \\`"},
        {"caf\xc3\xa9", "`caf\xc3\xa9`"},
        {"has`tick", "\"has`tick\""},
        {"tab\there", "\"tab\\there\""},
        {"nl\n", "\"nl\\n\""},
        {"del\x7f", "\"del\\x7f\""},
        {"nb\xc2\xa0", "\"nb\\u00a0\""},
        {"bad\xff", "\"bad\\xff\""},
    };
    for (const auto& c : cases) EXPECT_EQ(backQuote(c.in), c.out) << c.in;
}

TEST(BackQuoteList, JoinsWithOneBlank) {
    EXPECT_EQ(backQuoteList({}), "[]");
    EXPECT_EQ(backQuoteList({"add"}), "[`add`]");
    // Each word picks its form alone: lo`ad turns to double quotes while its neighbours keep their
    // back quotes.
    EXPECT_EQ(backQuoteList({"add", "lo`ad", "help"}), "[`add` \"lo`ad\" `help`]");
}

TEST(QuoteChar, SingleQuotedEscapes) {
    // Only the mark in use is escaped: the single quote gets a backslash and the double quote does
    // not. The last two rows, a surrogate and a value just past U+10FFFF, both give the three
    // bytes of U+FFFD.
    const struct {
        char32_t c;
        std::string out;
    } cases[] = {
        {U't', "'t'"},
        {U'\'', "'\\''"},
        {U'"', "'\"'"},
        {U'\\', "'\\\\'"},
        {U'\n', "'\\n'"},
        {0x00, "'\\x00'"},
        {0x7F, "'\\x7f'"},
        {0xE9, "'\xc3\xa9'"},
        {0xA0, "'\\u00a0'"},
        {0xE0001, "'\\U000e0001'"},
        {0xD800, "'\xef\xbf\xbd'"},
        {0x110000, "'\xef\xbf\xbd'"},
    };
    for (const auto& c : cases) EXPECT_EQ(quoteChar(c.c), c.out) << std::hex << static_cast<unsigned>(c.c);
}

TEST(BreakEscape, OnlyLineBreaksAndTabsHaveOne) {
    struct Case {
        char c;
        const char* escape;
    };
    // The vertical tab and form feed have letter escapes in quote() but none here, so merging the
    // two lookups would fail these rows.
    const Case cases[] = {
        {'\n', "\\n"},   {'\r', "\\r"},  {'\t', "\\t"},  {'\v', nullptr}, {'\f', nullptr},
        {'\0', nullptr}, {' ', nullptr}, {'n', nullptr}, {'\\', nullptr},
    };
    for (const auto& c : cases) {
        // Traced as a number, since several of these bytes would be invisible in a failure
        // message.
        SCOPED_TRACE(static_cast<int>(c.c));
        // The null case is split off, and the others use EXPECT_STREQ because EXPECT_EQ on two
        // char pointers would compare addresses, not characters.
        if (c.escape == nullptr)
            EXPECT_EQ(breakEscape(c.c), nullptr);
        else
            EXPECT_STREQ(breakEscape(c.c), c.escape);
    }
}

}  // namespace
}  // namespace quillmoor::platform::text
