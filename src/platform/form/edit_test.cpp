/*
 * Checks the line editor through its public methods, mostly from one table of single moves. Each
 * row builds a fresh editor, places the insertion point, applies one operation and compares both
 * the UTF-8 text and the insertion point, so rows do not depend on each other. Positions count
 * characters while the expected text is compared as bytes, which is why several rows use a
 * two-byte letter. Separate tests cover the constructor's decoding and the edges of the printable
 * ranges.
 */
#include "platform/form/edit.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace quillmoor::platform::form {
namespace {

struct EditCase {
    const char* name;
    std::string text;
    std::size_t cursor;
    std::function<void(LineEdit&)> op;
    std::string expectText;
    std::size_t expectCursor;
};

// Moves are tried at the ends of the text as well as inside it, where they must leave both the
// text and the insertion point alone. To cover a new move, add a row; the loop below needs no
// change.
TEST(LineEdit, EditingMoves) {
    const EditCase cases[] = {
        {"insert in the middle", "ac", 1, [](LineEdit& e) { e.insert(U'b'); }, "abc", 2},
        {"insert non-ASCII", "", 0, [](LineEdit& e) { e.insert(U'é'); }, "é", 1},
        {"left", "abc", 2, [](LineEdit& e) { e.left(); }, "abc", 1},
        {"left at start stays", "abc", 0, [](LineEdit& e) { e.left(); }, "abc", 0},
        {"right", "abc", 1, [](LineEdit& e) { e.right(); }, "abc", 2},
        {"right at end stays", "abc", 3, [](LineEdit& e) { e.right(); }, "abc", 3},
        {"left counts characters, not bytes", "aé", 2, [](LineEdit& e) { e.left(); }, "aé", 1},
        {"home", "abc", 2, [](LineEdit& e) { e.home(); }, "abc", 0},
        {"end", "abc", 0, [](LineEdit& e) { e.end(); }, "abc", 3},
        {"word left from inside a word", "one two", 6, [](LineEdit& e) { e.wordLeft(); }, "one two", 4},
        {"word left over blanks first", "one two  ", 9, [](LineEdit& e) { e.wordLeft(); }, "one two  ", 4},
        {"word left from a word start", "one two", 4, [](LineEdit& e) { e.wordLeft(); }, "one two", 0},
        {"word left at start", "one", 0, [](LineEdit& e) { e.wordLeft(); }, "one", 0},
        {"word right past word and blanks", "one  two", 0, [](LineEdit& e) { e.wordRight(); }, "one  two", 5},
        {"word right past leading blanks too", "  one two", 0, [](LineEdit& e) { e.wordRight(); },
         "  one two", 6},
        {"word right to the end", "one two", 4, [](LineEdit& e) { e.wordRight(); }, "one two", 7},
        {"backspace", "abc", 2, [](LineEdit& e) { e.backspace(); }, "ac", 1},
        {"backspace at start", "abc", 0, [](LineEdit& e) { e.backspace(); }, "abc", 0},
        {"backspace removes a whole character", "aé", 2, [](LineEdit& e) { e.backspace(); }, "a", 1},
        {"delete", "abc", 1, [](LineEdit& e) { e.deleteForward(); }, "ac", 1},
        {"delete at end", "abc", 3, [](LineEdit& e) { e.deleteForward(); }, "abc", 3},
        {"kill to end", "abcdef", 2, [](LineEdit& e) { e.killToEnd(); }, "ab", 2},
        {"clear", "abc", 1, [](LineEdit& e) { e.clear(); }, "", 0},
        {"delete word with its trailing blanks", "one two  ", 9, [](LineEdit& e) { e.deleteWordBefore(); },
         "one ", 4},
        {"delete word keeps text after the cursor", "one two three", 7,
         [](LineEdit& e) { e.deleteWordBefore(); }, "one  three", 4},
        {"delete word inside a word", "one two", 6, [](LineEdit& e) { e.deleteWordBefore(); }, "one o", 4},
        {"delete word at start", "one", 0, [](LineEdit& e) { e.deleteWordBefore(); }, "one", 0},
        {"set cursor is clamped", "abc", 0, [](LineEdit& e) { e.setCursor(10); }, "abc", 3},
    };
    for (const auto& c : cases) {
        LineEdit e(c.text);
        // The constructor leaves the insertion point at the end, so it has to be moved to the
        // row's start position before the operation runs.
        e.setCursor(c.cursor);
        c.op(e);
        // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the name
        // tells which row failed.
        EXPECT_EQ(e.utf8(), c.expectText) << c.name;
        EXPECT_EQ(e.cursor(), c.expectCursor) << c.name;
    }
}

TEST(LineEdit, StartsAtEndAndReplacesInvalidBytes) {
    // The literal is split because a hex escape takes every hex digit after it: written in one
    // piece, the b would become part of the escape.
    LineEdit e(
        "a\xff"
        "b");
    EXPECT_EQ(e.text(), std::u32string(U"a\uFFFDb"));
    EXPECT_EQ(e.cursor(), 3u);
}

TEST(IsPrintable, ControlsAreNot) {
    // 0x1F and 0x9F are the last of the two control ranges, and 0x7F stands alone between them.
    for (char32_t c : {U'\0', U'\x1f', U'\x7f', U'\x85', U'\x9f'})
        EXPECT_FALSE(isPrintable(c)) << unsigned(c);
    // The space, the tilde and U+00A0 sit directly beside the rejected ranges, so an off-by-one in
    // a bound shows up here.
    for (char32_t c : {U' ', U'a', U'~', U'\xa0', U'é', U'日'}) EXPECT_TRUE(isPrintable(c)) << unsigned(c);
}

}  // namespace
}  // namespace quillmoor::platform::form
