// Quoting text for messages and logs.
#include "platform/text/quote.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "platform/text/utf8.hpp"

namespace quillmoor::platform::text {
namespace {

struct CodeRange {
    char32_t first;
    char32_t last;
};

// Must be in ascending order without overlaps, because isPrint finds its range by binary search.
constexpr CodeRange printRanges[] = {
#include "platform/text/print_table.inc"
};

constexpr char hexDigits[] = "0123456789abcdef";

// Writes exactly `digits` digits, highest first, so zeros lead: 0xA0 with 4 digits takes the
// shifts 12, 8, 4 and 0 and gives 00a0. Bits above those digits are dropped.
void appendHex(std::string& out, std::uint32_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += hexDigits[(value >> shift) & 0xF];
}

struct LetterEscape {
    char32_t control;
    const char* escape;
};

constexpr LetterEscape letterEscapes[] = {
    {U'\a', "\\a"}, {U'\b', "\\b"}, {U'\f', "\\f"}, {U'\n', "\\n"},
    {U'\r', "\\r"}, {U'\t', "\\t"}, {U'\v', "\\v"},
};

// How DEL (U+007F) is written: \x7f in quoted text, \u007f in log values.
enum class DelForm { ShortHex, Unicode };

// Appends one decoded character, escaped for a text delimited by `quoteMark`.
void appendEscaped(std::string& out, char32_t c, char quoteMark, DelForm del) {
    // Tested before isPrint, since both characters are printable and would otherwise go out bare,
    // where the mark would seem to end the text and the backslash to start an escape.
    if (c == static_cast<char32_t>(quoteMark) || c == U'\\') {
        out += '\\';
        out += static_cast<char>(c);
        return;
    }
    if (isPrint(c)) {
        appendUtf8(out, c);
        return;
    }
    // Looked up before the \x form, which would also take these controls: a line feed is below
    // 0x20 and would come out as \x0a.
    for (const auto& [control, escape] : letterEscapes) {
        if (c == control) {
            out += escape;
            return;
        }
    }
    if (c < 0x20 || (c == 0x7F && del == DelForm::ShortHex)) {
        out += "\\x";
        appendHex(out, c, 2);
    } else if (c <= 0xFFFF) {
        out += "\\u";
        appendHex(out, c, 4);
    } else {
        out += "\\U";
        appendHex(out, c, 8);
    }
}

std::string quoteWith(std::string_view s, DelForm del) {
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        const Rune r = decodeRune(s, i);
        if (r.valid) {
            appendEscaped(out, r.value, '"', del);
        } else {
            out += "\\x";
            appendHex(out, static_cast<unsigned char>(s[i]), 2);
        }
        i += r.size;
    }
    out += '"';
    return out;
}

// The blank, the equals sign, the double quote and the backslash are not in the set, so a value
// holding one of them is quoted and a bare value ends at the next blank.
bool bareLogByte(unsigned char b) {
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')) return true;
    switch (b) {
        case '-':
        case '.':
        case '_':
        case '/':
        case '^':
        case '+':
        case '@':
            return true;
        default:
            return false;
    }
}

}  // namespace

bool isPrint(char32_t c) {
    const auto* end = std::end(printRanges);
    // The first range whose last code point is not below c is the only one that can hold it.
    const auto* it = std::lower_bound(std::begin(printRanges), end, c,
                                      [](const CodeRange& r, char32_t v) { return r.last < v; });
    // The search gives end when c lies above the last range; a range that starts after c means c
    // falls in a gap between ranges.
    return it != end && it->first <= c;
}

std::string quote(std::string_view s) { return quoteWith(s, DelForm::ShortHex); }

std::string backQuote(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const Rune r = decodeRune(s, i);
        // One unfit character sends the whole text to quote, before any output is built, because
        // the back-quoted form has no escapes.
        if (!r.valid || r.value == U'`' || !isPrint(r.value)) return quote(s);
        i += r.size;
    }
    std::string out;
    out.reserve(s.size() + 2);
    out += '`';
    out += s;
    out += '`';
    return out;
}

std::string backQuoteList(const std::vector<std::string>& words) {
    std::string out = "[";
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += ' ';
        out += backQuote(words[i]);
    }
    out += ']';
    return out;
}

std::string quoteChar(char32_t c) {
    // Replaced before appendEscaped, as neither kind of value has a valid UTF-8 encoding.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = replacementChar;
    std::string out = "'";
    appendEscaped(out, c, '\'', DelForm::ShortHex);
    out += '\'';
    return out;
}

std::string logValue(std::string_view s) {
    // all_of is true for an empty range, so an empty value goes out as nothing at all, without
    // quotes.
    if (std::all_of(s.begin(), s.end(), [](char b) { return bareLogByte(static_cast<unsigned char>(b)); }))
        return std::string(s);
    return quoteWith(s, DelForm::Unicode);
}

// The results are string literals, so the caller frees nothing. displaySafe takes nullptr to mean
// that the byte is copied as it stands.
const char* breakEscape(char c) {
    switch (c) {
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        default:
            return nullptr;
    }
}

}  // namespace quillmoor::platform::text
