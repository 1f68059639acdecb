// Tests of making outside text safe to show and of measuring, cutting, padding and wrapping it.
#include "platform/text/display.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>

#include "platform/text/utf8.hpp"

namespace quillmoor::platform::text {
namespace {

TEST(DisplaySafe, ControlsEscapesAndInvalidBytesShowAsText) {
    const struct {
        std::string in;
        std::string blank;   // LineBreaks::Blank
        std::string escape;  // LineBreaks::Escape
    } cases[] = {
        {"select 1", "select 1", "select 1"},
        {"", "", ""},
        // A title-setting sequence keeps its words and loses its power.
        {"select '\x1b]0;title\x07'", "select '\\x1b]0;title\\x07'", "select '\\x1b]0;title\\x07'"},
        {"\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H", "\\x1b[2J\\x1b[H"},
        {std::string("a\0b", 3), "a\\x00b", "a\\x00b"},
        {"\x7f\x01\x1f", "\\x7f\\x01\\x1f", "\\x7f\\x01\\x1f"},
        {"\x0b\x0c", "\\x0b\\x0c", "\\x0b\\x0c"},
        // C1 controls, encoded as UTF-8: CSI (U+009B) is an escape sequence on its own.
        {"x\xc2\x9b"
         "2J",
         "x\\x9b2J", "x\\x9b2J"},
        {"\xc2\x80\xc2\x9f", "\\x80\\x9f", "\\x80\\x9f"},
        // Invalid UTF-8: each bad byte on its own, valid text around it kept.
        {"caf\xe9", "caf\\xe9", "caf\\xe9"},
        {"\xff\xfe", "\\xff\\xfe", "\\xff\\xfe"},
        {"\xe2\x82", "\\xe2\\x82", "\\xe2\\x82"},                // truncated
        {"\xc0\xaf", "\\xc0\\xaf", "\\xc0\\xaf"},                // overlong
        {"\xed\xa0\x80", "\\xed\\xa0\\x80", "\\xed\\xa0\\x80"},  // surrogate
        // Layout controls that reorder or break the line.
        {"a\u202eb\u2066c\u2028", "a\\u202eb\\u2066c\\u2028", "a\\u202eb\\u2066c\\u2028"},
        // Joiners and presentation selectors: a terminal may draw a joined or re-presented
        // sequence in other cells than its characters measure, so they are shown instead.
        {"\U0001F468\u200d\U0001F469\u200d\U0001F467|", "\U0001F468\\u200d\U0001F469\\u200d\U0001F467|",
         "\U0001F468\\u200d\U0001F469\\u200d\U0001F467|"},
        {"\u2764\ufe0f \u2764\ufe0e", "\u2764\\ufe0f \u2764\\ufe0e", "\u2764\\ufe0f \u2764\\ufe0e"},
        // Selectors that only pick a glyph's shape keep their place.
        {"\u845b\U000E0100 a\ufe00", "\u845b\U000E0100 a\ufe00", "\u845b\U000E0100 a\ufe00"},
        // Line feeds, returns and tabs: one blank per run, or written out.
        {"select\n    1\r\nfrom\tt", "select 1 from t", "select\\n    1\\r\\nfrom\\tt"},
        {"a  b", "a  b", "a  b"},  // plain blanks are data
        {"\n", " ", "\\n"},
        // Text that needs nothing stays byte for byte, backslashes and all.
        {"naïve 日本語 e\u0301 \\x1b", "naïve 日本語 e\u0301 \\x1b", "naïve 日本語 e\u0301 \\x1b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.in));
        EXPECT_EQ(displaySafe(c.in), c.blank);
        EXPECT_EQ(displaySafe(c.in, LineBreaks::Blank), c.blank);
        EXPECT_EQ(displaySafe(c.in, LineBreaks::Escape), c.escape);
        // What comes out is valid UTF-8 without a control, and stays as it is when made safe again.
        EXPECT_TRUE(validUtf8(c.blank));
        for (char32_t ch : decodeUtf8(c.escape)) EXPECT_FALSE(ch < 0x20 || (ch >= 0x7F && ch <= 0x9F));
        EXPECT_EQ(displaySafe(c.blank), c.blank);
        EXPECT_EQ(displaySafe(c.escape, LineBreaks::Escape), c.escape);
    }
}

TEST(DisplaySafe, WhatIsShownMeasuresWhatATerminalDraws) {
    // A family emoji a terminal draws in two cells measured six before; every part is now a
    // character of its own, whose cells add up to what is drawn.
    const std::string family = displaySafe("\U0001F468\u200d\U0001F469\u200d\U0001F467");
    EXPECT_EQ(textCells(family), 2 + 6 + 2 + 6 + 2);
    EXPECT_EQ(textCells(displaySafe("\u2764\ufe0f")), 1 + 6);
}

TEST(DisplaySafe, EveryByteValueComesOutWithoutAControl) {
    for (int b = 0; b < 256; ++b) {
        const std::string out = displaySafe(std::string(1, static_cast<char>(b)), LineBreaks::Escape);
        SCOPED_TRACE(b);
        ASSERT_TRUE(validUtf8(out));
        for (char ch : out) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F);
    }
}

TEST(CharCells, WideZeroAndOne) {
    const struct {
        char32_t c;
        int cells;
    } cases[] = {
        {U'a', 1},     // ASCII
        {0xE9, 1},     // Latin-1 letter
        {0x0301, 0},   // combining acute
        {0x20DD, 0},   // enclosing circle (Me)
        {0x200B, 0},   // zero width space (Cf)
        {0xFEFF, 0},   // byte order mark (Cf)
        {0x00AD, 1},   // soft hyphen keeps its cell
        {0x1160, 0},   // Hangul medial vowel
        {0x4E2D, 2},   // CJK ideograph
        {0x3042, 2},   // hiragana
        {0xAC00, 2},   // Hangul syllable
        {0xFF21, 2},   // fullwidth A
        {0xFF61, 1},   // halfwidth katakana stop
        {0x1F600, 2},  // emoji
        {0x302A, 0},   // a wide combining mark: zero wins
        {0x2FFFD, 2},  // unassigned, in the wide ideograph plane
        {0x2500, 1},   // box drawing
        {0x2588, 1},   // full block
        {0x2026, 1},   // ellipsis
        {0x1B, 0},     // ESC
        {0x9B, 0},     // CSI
        {0x7F, 0},     // DEL
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << static_cast<unsigned>(c.c));
        EXPECT_EQ(charCells(c.c), c.cells);
    }
}

TEST(CharCells, AgreesWithTheCLibraryOnCommonScripts) {
    // The screen library measures with the C library; where both know a character they must
    // agree, or columns drift.
    const char* previous = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = previous ? previous : "C";
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    int checked = 0, differ = 0;
    const std::pair<char32_t, char32_t> ranges[] = {{0x20, 0x7E},     {0xA0, 0x24F},    {0x300, 0x36F},
                                                    {0x3040, 0x30FF}, {0x4E00, 0x4FFF}, {0xAC00, 0xAFFF},
                                                    {0xFF01, 0xFF60}, {0x2500, 0x259F}};
    for (auto [first, last] : ranges) {
        for (char32_t c = first; c <= last; ++c) {
            const int libc = ::wcwidth(static_cast<wchar_t>(c));
            if (libc < 0) continue;
            ++checked;
            if (libc != charCells(c)) {
                ++differ;
                ADD_FAILURE() << std::hex << static_cast<unsigned>(c) << ": libc " << libc << ", table "
                              << charCells(c);
                if (differ > 5) break;
            }
        }
    }
    std::setlocale(LC_CTYPE, saved.c_str());
    EXPECT_GT(checked, 1000);
}

TEST(TextCells, SumsCharactersAndCountsInvalidBytesAsOne) {
    EXPECT_EQ(textCells(""), 0);
    EXPECT_EQ(textCells("abc"), 3);
    EXPECT_EQ(textCells("日本"), 4);
    EXPECT_EQ(textCells("e\u0301"), 1);
    EXPECT_EQ(textCells("a\xff"
                        "b"),
              3);
}

TEST(FitCells, CutsToTheCellsWithTheEllipsisInside) {
    const struct {
        std::string in;
        int cells;
        std::string ellipsis;
        std::string out;
    } cases[] = {
        {"hello", 5, "…", "hello"},
        {"hello", 9, "…", "hello"},
        {"hello", 4, "…", "hel…"},
        {"hello", 4, "~", "hel~"},
        {"hello", 1, "…", "…"},
        {"hello", 0, "…", ""},
        {"hello", -3, "…", ""},
        {"hello", 2, "...", "he"},  // no room for the marker: cut without it
        {"日本語", 6, "…", "日本語"},
        {"日本語", 5, "…", "日本…"},
        {"日本語", 4, "…", "日…"},  // the wide character does not straddle: one cell short
        {"日本語", 1, "…", "…"},
        {"e\u0301e\u0301e\u0301", 2, "…", "e\u0301…"},  // the mark stays with its letter
        {"e\u0301e\u0301", 2, "…", "e\u0301e\u0301"},
        {"", 3, "…", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in + " in " + std::to_string(c.cells));
        const std::string out = fitCells(c.in, c.cells, c.ellipsis);
        EXPECT_EQ(out, c.out);
        EXPECT_LE(textCells(out), std::max(0, c.cells));
    }
}

TEST(PadCells, FillsExactlyTheCellsAsAligned) {
    const struct {
        std::string in;
        int cells;
        Align align;
        std::string out;
    } cases[] = {
        {"ab", 5, Align::Left, "ab   "},    {"ab", 5, Align::Right, "   ab"},
        {"ab", 5, Align::Centre, " ab  "},  {"abcdef", 4, Align::Right, "abc…"},
        {"日本語", 4, Align::Left, "日… "}, {"日", 3, Align::Right, " 日"},
        {"", 2, Align::Left, "  "},         {"x", 0, Align::Left, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const std::string out = padCells(c.in, c.cells, c.align);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(textCells(out), std::max(0, c.cells));
    }
}

TEST(WrapCells, BreaksAtBlanksAndLineFeedsAndMakesEachLineSafe) {
    const struct {
        std::string in;
        int cells;
        std::vector<std::string> out;
    } cases[] = {
        {"", 10, {""}},
        {"short", 10, {"short"}},
        {"select a, b from t where x", 10, {"select a,", "b from t", "where x"}},
        {"abcdefghijkl", 5, {"abcde", "fghij", "kl"}},  // no blank: cut at the limit
        {"one two", 3, {"one", "two"}},                 // the blank right at the limit
        {"abc ", 3, {"abc"}},
        {"a\nb\n\nc", 10, {"a", "b", "", "c"}},
        {"日本語テキスト", 6, {"日本語", "テキス", "ト"}},
        {"tab\there\x1b[2J", 20, {"tab here\\x1b[2J"}},
        {"日", 1, {"日"}},  // a character wider than the line still goes out, alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.in));
        EXPECT_EQ(wrapCells(c.in, c.cells), c.out);
    }
}

TEST(WrapCells, ALongTextWithoutBlanksIsCutIntoFullLines) {
    const std::vector<std::string> lines = wrapCells(std::string(200000, 'a') + "日", 80);
    ASSERT_EQ(lines.size(), 2501u);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) ASSERT_EQ(lines[i], std::string(80, 'a')) << i;
    EXPECT_EQ(lines.back(), "日");
    EXPECT_EQ(fitCells(std::string(200000, 'b'), 4), "bbb…");
}

}  // namespace
}  // namespace quillmoor::platform::text
