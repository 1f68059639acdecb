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
        Rune r = decodeRune(c.bytes, 0);
        EXPECT_EQ(r.value, c.value) << c.bytes;
        EXPECT_EQ(r.size, c.size) << c.bytes;
        EXPECT_EQ(r.valid, c.valid) << c.bytes;
    }
}

TEST(ValidUtf8, WholeText) {
    EXPECT_TRUE(validUtf8(""));
    EXPECT_TRUE(validUtf8("h\xc3\xa9llo"));
    EXPECT_FALSE(validUtf8("h\xc3llo"));
}

TEST(AppendUtf8, RoundTripsThroughDecode) {
    for (char32_t c : {U'a', char32_t{0x7F}, char32_t{0x80}, char32_t{0x7FF}, char32_t{0x800}, char32_t{0xFFFF},
                       char32_t{0x10000}, char32_t{0x10FFFF}}) {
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

}  // namespace
}  // namespace quillmoor::platform::text
