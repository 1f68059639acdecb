// Cells and rows of painted text, and cutting it to a width, without a terminal.
#include "platform/menu/cells.hpp"

#include <gtest/gtest.h>

namespace quillmoor::platform::menu {
namespace {

TEST(Cells, CharactersAndEscapes) {
    struct Case {
        const char* text;
        std::size_t cells;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"\x1b[38;5;212m[x] beta\x1b[0m", 8},  // colour sequences take no room
        {"\x1b]0;title\x07ok", 2},             // nor a window-title sequence
        {"\x1b[1", 0},                         // an unfinished one runs to the end
        {"j/k \xe2\x80\xa2 q", 7},             // the bullet is one cell
        {"\xe6\x97\xa5\xe6\x9c\xac", 4},       // two CJK characters, two cells each
        {"e\xcc\x81", 1},                      // a combining accent adds nothing
        {"\xf0\x9f\x98\x80!", 3},              // an emoji is two cells
        {"\xff"
         "a",
         2},  // an invalid byte is one cell
    };
    for (const auto& c : cases) EXPECT_EQ(lineCells(c.text), c.cells) << ::testing::PrintToString(c.text);
}

TEST(Cells, RowsALineFills) {
    struct Case {
        std::string line;
        int width;
        std::size_t rows;
    };
    const std::string wide3 = "\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5";  // 3 wide characters, 6 cells
    const Case cases[] = {
        {"", 80, 1},
        {std::string(80, 'x'), 80, 1},  // filling the row exactly does not start another
        {std::string(81, 'x'), 80, 2},
        {std::string(160, 'x'), 80, 2},
        {"choose db to load, \"l\" or enter will load your choice", 40, 2},
        {"choose db to load, \"l\" or enter will load your choice", 20, 3},
        {"\x1b[38;5;241m" + std::string(20, 'h') + "\x1b[0m", 20, 1},
        {"a" + wide3, 6, 2},  // the third wide character does not fit after 1 + 4 cells
        {wide3, 6, 1},
        {wide3, 5, 2},
        {"anything", 0, 1},  // no width known: one row
    };
    for (const auto& c : cases)
        EXPECT_EQ(lineRows(c.line, c.width), c.rows) << ::testing::PrintToString(c.line) << " at " << c.width;
}

TEST(Cells, RowsATextFills) {
    EXPECT_EQ(textRows("a\n\nb", 80), 3u);
    EXPECT_EQ(textRows(std::string(45, 'x') + "\nshort\n" + std::string(100, 'y'), 40), 2u + 1u + 3u);
    EXPECT_EQ(textRows("", 10), 1u);
}

TEST(Cells, CutKeepsEveryEscapeAndNoHalfCharacter) {
    struct Case {
        std::string line;
        std::size_t cells;
        std::string want;
    };
    const Case cases[] = {
        {"choose db", 6, "choose"},
        {"short", 10, "short"},
        {"\x1b[38;5;212m[x] beta\x1b[0m", 5, "\x1b[38;5;212m[x] b\x1b[0m"},  // the colour still ends
        {"\x1b[90ma\x1b[0m\x1b[30m b \x1b[0m\x1b[90mc\x1b[0m", 2,
         "\x1b[90ma\x1b[0m\x1b[30m \x1b[0m\x1b[90m\x1b[0m"},
        {"a\xe6\x97\xa5"
         "b",
         2, "a"},  // the wide character would straddle the limit
        {"a\xe6\x97\xa5"
         "b",
         3, "a\xe6\x97\xa5"},
        {"two\nlines\tx", 20, "twolinesx"},  // controls would move the cursor off the row
        {"abc", 0, ""},
    };
    for (const auto& c : cases) {
        const std::string got = cutToCells(c.line, c.cells);
        EXPECT_EQ(got, c.want) << ::testing::PrintToString(c.line) << " to " << c.cells;
        EXPECT_LE(lineCells(got), c.cells);
    }
}

}  // namespace
}  // namespace quillmoor::platform::menu
