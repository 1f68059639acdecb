// UTF-8 decoding and encoding with the usual strictness (no overlong forms, no surrogates,
// nothing above U+10FFFF), and joining the UTF-16 surrogate halves that escapes spell.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillmoor::platform::text {

/// The replacement character U+FFFD.
inline constexpr char32_t replacementChar = 0xFFFD;

/// One decoded character: the code point and the number of bytes it took. An invalid or
/// truncated sequence decodes as {replacementChar, 1}, so every invalid byte is seen once.
struct Rune {
    char32_t value;
    std::size_t size;
    bool valid;
};

/// Decodes the character that starts at `pos` (which must be < s.size()).
Rune decodeRune(std::string_view s, std::size_t pos);

/// True when the whole text is valid UTF-8.
bool validUtf8(std::string_view s);

/// The text's characters, each invalid byte as replacementChar (as decodeRune reads them).
std::u32string decodeUtf8(std::string_view s);

/// The number of characters decodeRune reads in the text; each invalid byte counts as one.
std::size_t runeCount(std::string_view s);

/// Appends the UTF-8 form of `c` (U+FFFD for a surrogate or a value above U+10FFFF).
void appendUtf8(std::string& out, char32_t c);

/// True for the first half of a surrogate pair, U+D800 to U+DBFF.
constexpr bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }

/// True for the second half of a surrogate pair, U+DC00 to U+DFFF.
constexpr bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

/// The character a high and a low surrogate stand for together.
constexpr char32_t joinSurrogates(char32_t high, char32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

}  // namespace quillmoor::platform::text
