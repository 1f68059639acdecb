// UTF-8 decoding and encoding with the usual strictness: no overlong forms, no surrogates,
// nothing above U+10FFFF.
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

/// Appends the UTF-8 form of `c` (U+FFFD for a surrogate or a value above U+10FFFF).
void appendUtf8(std::string& out, char32_t c);

}  // namespace quillmoor::platform::text
