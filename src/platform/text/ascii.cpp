// ASCII-only character rules.
#include "platform/text/ascii.hpp"

namespace quillmoor::platform::text {

// Changes letter case and reads hex digits by plain character ranges, so results do not depend on
// the locale and bytes outside ASCII keep their value.
std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string asciiUpper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Both 'b' and 'B' give 1 + 10 = 11; 'g' gives -1.
int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace quillmoor::platform::text
