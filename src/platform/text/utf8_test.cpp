/*
 * Checks the strict decoder and the functions built on it. Single sequences go through decodeRune,
 * which must report value, size and validity; whole texts go through validUtf8, decodeUtf8 and
 * runeCount. Encoding is checked by decoding its output again, and the surrogate helpers at the
 * edges of their ranges. The tests share no state, so their order does not matter.
 */
#include "platform/text/utf8.hpp"

#include <gtest/gtest.h>

namespace quillmoor::platform::text {
namespace {

struct DecodeCase {
    std::string bytes;
    char32_t value;
    std::size_t size;
    bool valid;
};

TEST(DecodeRune, ValidAndInvalidSequences) {
    const DecodeCase cases[] = {
        {"a", U'a', 1, true},
        {"\xc3\xa9", 0xE9, 2, true},
        {"\xe2\x80\xa8", 0x2028, 3, true},
        {"\xf0\x9f\x98\x80", 0x1F600, 4, true},
        {"\xc0\xaf", replacementChar, 1, false},          // overlong
        {"\xe0\x80\xaf", replacementChar, 1, false},      // overlong
        {"\xed\xa0\x80", replacementChar, 1, false},      // surrogate
        {"\xf4\x90\x80\x80", replacementChar, 1, false},  // above U+10FFFF
        {"\xe2\x80", replacementChar, 1, false},          // truncated
        {"\x80", replacementChar, 1, false},              // stray continuation
        {"\xff", replacementChar, 1, false},
    };
    for (const auto& c : cases) {
        // Only the character at position 0 is read, so a refused four-byte case still expects size
        // 1: the caller resumes at the very next byte.
        Rune r = decodeRune(c.bytes, 0);
        EXPECT_EQ(r.value, c.value) << c.bytes;
        EXPECT_EQ(r.size, c.size) << c.bytes;
        EXPECT_EQ(r.valid, c.valid) << c.bytes;
    }
}

TEST(ValidUtf8, WholeText) {
    EXPECT_TRUE(validUtf8(""));
    EXPECT_TRUE(validUtf8("h\xc3\xa9llo"));
    // C3 asks for a continuation byte, but "l" is 0x6C, below 0x80.
    EXPECT_FALSE(validUtf8("h\xc3llo"));
}

TEST(AppendUtf8, RoundTripsThroughDecode) {
    // These include both sides of each change in length: 0x7F takes one byte and 0x80 two, 0x7FF
    // two and 0x800 three, 0xFFFF three and 0x10000 four.
    for (char32_t c : {U'a', char32_t{0x7F}, char32_t{0x80}, char32_t{0x7FF}, char32_t{0x800},
                       char32_t{0xFFFF}, char32_t{0x10000}, char32_t{0x10FFFF}}) {
        std::string s;
        appendUtf8(s, c);
        Rune r = decodeRune(s, 0);
        EXPECT_TRUE(r.valid);
        EXPECT_EQ(r.value, c);
        EXPECT_EQ(r.size, s.size());
    }
    std::string s;
    appendUtf8(s, 0xD800);
    EXPECT_EQ(s, "\xef\xbf\xbd");
}

TEST(DecodeUtf8, EachInvalidByteIsOneReplacement) {
    const std::pair<std::string, std::u32string> cases[] = {
        {"", U""},
        {"h\xc3\xa9!", U"h\u00e9!"},
        {"\xf0\x9f\x98\x80x", U"\U0001F600x"},
        {"\xe2\x80", U"\uFFFD\uFFFD"},  // truncated: both bytes stand alone
        {"a\xff"
         "b\xc0\xaf",
         U"a\uFFFDb\uFFFD\uFFFD"},  // stray byte, overlong form
    };
    for (const auto& [bytes, runes] : cases) {
        EXPECT_EQ(decodeUtf8(bytes), runes) << bytes;
        // runeCount builds no string, so its count is held against the expected text: E2 80 counts
        // as 2.
        EXPECT_EQ(runeCount(bytes), runes.size()) << bytes;
    }
}

TEST(Surrogates, HalvesAndJoining) {
    EXPECT_FALSE(isHighSurrogate(0xD7FF));
    EXPECT_TRUE(isHighSurrogate(0xD800));
    EXPECT_TRUE(isHighSurrogate(0xDBFF));
    EXPECT_FALSE(isHighSurrogate(0xDC00));
    EXPECT_FALSE(isLowSurrogate(0xDBFF));
    EXPECT_TRUE(isLowSurrogate(0xDC00));
    EXPECT_TRUE(isLowSurrogate(0xDFFF));
    EXPECT_FALSE(isLowSurrogate(0xE000));
    EXPECT_EQ(joinSurrogates(0xD800, 0xDC00), char32_t{0x10000});
    // 0xD83D - 0xD800 is 0x3D, shifted to 0xF400; 0xDE00 - 0xDC00 is 0x200; adding 0x10000 gives
    // 0x1F600.
    EXPECT_EQ(joinSurrogates(0xD83D, 0xDE00), char32_t{0x1F600});
    EXPECT_EQ(joinSurrogates(0xDBFF, 0xDFFF), char32_t{0x10FFFF});
}

}  // namespace
}  // namespace quillmoor::platform::text
