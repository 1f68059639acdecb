// ASCII-only character rules: case mapping and hexadecimal digits. Bytes above 0x7F pass
// through untouched, so these are safe on UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace quillmoor::platform::text {

/// The text with A-Z lower-cased; every other byte stays as it is.
std::string asciiLower(std::string_view s);

/// The text with a-z upper-cased; every other byte stays as it is.
std::string asciiUpper(std::string_view s);

/// The value of a hexadecimal digit of either case, or -1 for any other character.
int hexDigitValue(char c);

/// True for 0-9, a-f and A-F.
inline bool isHexDigit(char c) { return hexDigitValue(c) >= 0; }

}  // namespace quillmoor::platform::text
