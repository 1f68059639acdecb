// UTF-8 decoding and encoding.
#include "platform/text/utf8.hpp"

namespace quillmoor::platform::text {

// The first byte fixes how many continuation bytes follow and which range the second one may have;
// each continuation byte then adds six bits to the value. For C3 A9, 0xC3 & 0x1F is 3, and 3 << 6
// joined with 0x29 gives U+00E9, size 2.
Rune decodeRune(std::string_view s, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(pos);
    const Rune invalid{replacementChar, 1, false};
    if (b0 < 0x80) return {b0, 1, true};
    std::size_t need;
    char32_t value;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // C0 and C1 are left out because they could only start overlong forms: C1 BF would spell
    // U+007F.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        value = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        value = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        value = b0 & 0x07;
        // A smaller second byte would give a value below U+10000, which three bytes can hold.
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        return invalid;
    }
    // pos + need is the index of the last byte needed: E2 80 at pos 0 needs index 2 in a text of
    // size 2.
    if (pos + need >= s.size()) return invalid;  // truncated
    for (std::size_t i = 1; i <= need; ++i) {
        const unsigned char b = byte(pos + i);
        const unsigned char low = (i == 1) ? lo : 0x80;
        const unsigned char high = (i == 1) ? hi : 0xBF;
        if (b < low || b > high) return invalid;
        value = (value << 6) | (b & 0x3F);
    }
    return {value, need + 1, true};
}

bool validUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        Rune r = decodeRune(s, i);
        if (!r.valid) return false;
        i += r.size;
    }
    return true;
}

std::u32string decodeUtf8(std::string_view s) {
    std::u32string out;
    for (std::size_t pos = 0; pos < s.size();) {
        Rune r = decodeRune(s, pos);
        out.push_back(r.value);
        pos += r.size;
    }
    return out;
}

std::size_t runeCount(std::string_view s) {
    std::size_t n = 0;
    // Each step is at least 1, so the loop ends even on invalid input.
    for (std::size_t pos = 0; pos < s.size(); ++n) pos += decodeRune(s, pos).size;
    return n;
}

void appendUtf8(std::string& out, char32_t c) {
    // Must come before the length is chosen, or a surrogate would be written as three bytes that
    // decodeRune refuses.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = replacementChar;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC gives E2 82 AC: the top four bits are 2, the middle six 0x02 and the low six
        // 0x2C.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace quillmoor::platform::text
