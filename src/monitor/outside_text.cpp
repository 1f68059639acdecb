// Text written by other sessions, fetched as its bytes and decoded by the encoding it was written in.
#include "monitor/outside_text.hpp"

#include <cstdint>

namespace quillmoor::monitor {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void appendHexByte(std::string& out, unsigned char byte) {
    static constexpr char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
}

// WIN1252 from 0x80 to 0x9F; 0 where the code page leaves the byte undefined.
constexpr char16_t win1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// LATIN9 is LATIN1 with eight characters replaced.
char32_t latin9(unsigned char byte) {
    switch (byte) {
        case 0xA4:
            return 0x20AC;
        case 0xA6:
            return 0x0160;
        case 0xA8:
            return 0x0161;
        case 0xB4:
            return 0x017D;
        case 0xB8:
            return 0x017E;
        case 0xBC:
            return 0x0152;
        case 0xBD:
            return 0x0153;
        case 0xBE:
            return 0x0178;
        default:
            return byte;
    }
}

}  // namespace

std::string asBytes(std::string_view expression) {
    // The cast reads its text as bytea input, where a backslash starts an escape (and a leading
    // "\x" hex): doubled first, every backslash comes through as itself.
    return "replace((" + std::string(expression) + ")::text, E'\\\\', E'\\\\\\\\')::bytea";
}

std::optional<std::string> bytesOfHex(std::string_view cell) {
    if (cell.size() < 2 || cell[0] != '\\' || cell[1] != 'x' || cell.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    bytes.reserve(cell.size() / 2 - 1);
    for (std::size_t i = 2; i < cell.size(); i += 2) {
        const int high = hexValue(cell[i]), low = hexValue(cell[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

std::string decodeOutsideText(std::string_view bytes, int encodingId) {
    if (encodingId == encoding::utf8 || encodingId == encoding::sqlAscii || encodingId == encoding::unknown)
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else if (encodingId == encoding::latin1) {
            appendUtf8(out, byte);
        } else if (encodingId == encoding::latin9) {
            appendUtf8(out, latin9(byte));
        } else if (encodingId == encoding::win1252 && byte <= 0x9F) {
            if (win1252High[byte - 0x80] != 0)
                appendUtf8(out, win1252High[byte - 0x80]);
            else
                appendHexByte(out, byte);
        } else if (encodingId == encoding::win1252) {
            appendUtf8(out, byte);  // the same as LATIN1 from 0xA0 on
        } else {
            appendHexByte(out, byte);
        }
    }
    return out;
}

}  // namespace quillmoor::monitor
