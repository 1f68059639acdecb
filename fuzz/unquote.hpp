// Reading back a double-quoted text of the quoting helpers, strictly, for the fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/quote.hpp"
#include "platform/text/utf8.hpp"

namespace quillmoor::fuzz {

/// Where a quoted text ends inside a longer one.
struct Unquoted {
    std::string text;     ///< the bytes the quoted form stands for
    std::size_t end = 0;  ///< the position just past the closing quote
};

namespace detail {

inline std::optional<std::uint32_t> hexValue(std::string_view s, std::size_t at, std::size_t digits) {
    if (at + digits > s.size()) return std::nullopt;
    std::uint32_t v = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
        const char c = s[i];
        // Upper-case digits are not what the quoting writes, so they count as a fault.
        if (c >= '0' && c <= '9')
            v = v * 16 + static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            v = v * 16 + static_cast<std::uint32_t>(c - 'a' + 10);
        else
            return std::nullopt;
    }
    return v;
}

}  // namespace detail

/// Reads the quoted text that starts at `at` (a double quote) and gives what it stands for, or
/// nothing when the form is not one the quoting could have written: an unknown escape, a raw
/// character that should have been escaped, an escape for a character that should have stayed
/// as it is, a missing closing quote. `delAsUnicode` says whether DEL is written \u007f (log
/// values) rather than \x7f.
inline std::optional<Unquoted> unquote(std::string_view s, std::size_t at, bool delAsUnicode) {
    namespace text = ::quillmoor::platform::text;
    if (at >= s.size() || s[at] != '"') return std::nullopt;
    Unquoted out;
    std::size_t i = at + 1;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '"') {
            out.end = i + 1;
            return out;
        }
        if (c != '\\') {
            const text::Rune r = text::decodeRune(s, i);
            if (!r.valid || !text::isPrint(r.value)) return std::nullopt;
            out.text.append(s.substr(i, r.size));
            i += r.size;
            continue;
        }
        if (i + 1 >= s.size()) return std::nullopt;
        const char e = s[i + 1];
        i += 2;
        switch (e) {
            case '"':
                out.text += '"';
                continue;
            case '\\':
                out.text += '\\';
                continue;
            case 'a':
                out.text += '\a';
                continue;
            case 'b':
                out.text += '\b';
                continue;
            case 'f':
                out.text += '\f';
                continue;
            case 'n':
                out.text += '\n';
                continue;
            case 'r':
                out.text += '\r';
                continue;
            case 't':
                out.text += '\t';
                continue;
            case 'v':
                out.text += '\v';
                continue;
            default:
                break;
        }
        const std::size_t digits = e == 'x' ? 2 : e == 'u' ? 4 : e == 'U' ? 8 : 0;
        if (digits == 0) return std::nullopt;
        const auto v = detail::hexValue(s, i, digits);
        if (!v) return std::nullopt;
        i += digits;
        if (e == 'x') {
            // A control character without a letter escape, DEL, or a byte outside valid UTF-8.
            const bool letterEscaped = *v == '\a' || *v == '\b' || *v == '\f' || *v == '\n' || *v == '\r' ||
                                       *v == '\t' || *v == '\v';
            const bool control = *v < 0x20 && !letterEscaped;
            const bool del = *v == 0x7f && !delAsUnicode;
            if (!control && !del && *v < 0x80) return std::nullopt;
            out.text += static_cast<char>(*v);
            continue;
        }
        // \u and \U: a non-printable character that has no shorter form.
        const char32_t cp = *v;
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF || text::isPrint(cp)) return std::nullopt;
        if (cp < 0x20 || (cp == 0x7f && !delAsUnicode)) return std::nullopt;
        if ((e == 'u') != (cp <= 0xFFFF)) return std::nullopt;
        text::appendUtf8(out.text, cp);
    }
    return std::nullopt;
}

}  // namespace quillmoor::fuzz
