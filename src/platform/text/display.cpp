// Making outside text safe to show on a terminal, and measuring, cutting and padding it in cells.
#include "platform/text/display.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "platform/text/quote.hpp"
#include "platform/text/utf8.hpp"

namespace quillmoor::platform::text {
namespace {

struct WidthRange {
    char32_t first;
    char32_t last;
    int cells;
};

constexpr WidthRange widthRanges[] = {
#include "platform/text/width_table.inc"
};

constexpr char hexDigits[] = "0123456789abcdef";

void appendEscape(std::string& out, const char* prefix, std::uint32_t value, int digits) {
    out += prefix;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += hexDigits[(value >> shift) & 0xF];
}

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Characters that are not controls but still change how a terminal lays out the rest of the
// line: line and paragraph separators, and the bidirectional embeddings, overrides and marks
// that can make a text read differently from what it holds.
// The zero-width joiner and the text and emoji presentation selectors belong here too: with
// them a terminal draws a sequence in other cells than its characters measure (a joined family
// in 2 cells where its parts take 6), and the columns after it shift.
bool isLayoutControl(char32_t c) {
    return c == 0x2028 || c == 0x2029 || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200D || c == 0xFE0E ||
           c == 0xFE0F;
}

bool isBreak(char c) { return c == '\n' || c == '\r' || c == '\t'; }
bool isBlankOrBreak(char c) { return c == ' ' || isBreak(c); }

}  // namespace

std::string displaySafe(std::string_view s, LineBreaks breaks) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t pos = 0; pos < s.size();) {
        const char byte = s[pos];
        if (isBlankOrBreak(byte)) {
            std::size_t end = pos;
            bool hasBreak = false;
            while (end < s.size() && isBlankOrBreak(s[end])) hasBreak |= isBreak(s[end++]);
            if (!hasBreak) {
                out.append(s.substr(pos, end - pos));
            } else if (breaks == LineBreaks::Blank) {
                out += ' ';
            } else {
                for (std::size_t i = pos; i < end; ++i) {
                    if (const char* escape = breakEscape(s[i]))
                        out += escape;
                    else
                        out += s[i];
                }
            }
            pos = end;
            continue;
        }
        const Rune r = decodeRune(s, pos);
        if (!r.valid) {
            appendEscape(out, "\\x", static_cast<unsigned char>(byte), 2);
        } else if (isControl(r.value)) {
            appendEscape(out, "\\x", r.value, 2);
        } else if (isLayoutControl(r.value)) {
            appendEscape(out, "\\u", r.value, 4);
        } else {
            out.append(s.substr(pos, r.size));
        }
        pos += r.size;
    }
    return out;
}

int charCells(char32_t c) {
    if (isControl(c)) return 0;
    if (c < 0x300) return 1;  // most text: no table search
    const auto* end = std::end(widthRanges);
    const auto* it = std::upper_bound(std::begin(widthRanges), end, c,
                                      [](char32_t v, const WidthRange& r) { return v < r.first; });
    if (it == std::begin(widthRanges)) return 1;
    --it;
    return c <= it->last ? it->cells : 1;
}

int textCells(std::string_view utf8) {
    int total = 0;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const Rune r = decodeRune(utf8, pos);
        total += r.valid ? charCells(r.value) : 1;
        pos += r.size;
    }
    return total;
}

namespace {

// The byte length of the longest prefix of at most `cells` cells, with the combining marks
// that follow its last character.
std::size_t prefixBytes(std::string_view utf8, int cells) {
    int used = 0;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const Rune r = decodeRune(utf8, pos);
        const int w = r.valid ? charCells(r.value) : 1;
        if (w > 0 && used + w > cells) break;
        used += w;
        pos += r.size;
    }
    return pos;
}

}  // namespace

std::string fitCells(std::string_view utf8, int cells, std::string_view ellipsis) {
    if (cells <= 0) return {};
    // Only as much of the text is measured as could fit: a long query costs no more than a short.
    if (prefixBytes(utf8, cells) == utf8.size()) return std::string(utf8);
    const int marker = textCells(ellipsis);
    if (marker > cells) return std::string(utf8.substr(0, prefixBytes(utf8, cells)));
    std::string out(utf8.substr(0, prefixBytes(utf8, cells - marker)));
    out += ellipsis;
    return out;
}

std::string padCells(std::string_view utf8, int cells, Align align, std::string_view ellipsis) {
    std::string fitted = fitCells(utf8, cells, ellipsis);
    const int room = std::max(0, cells - textCells(fitted));
    int left = 0;
    if (align == Align::Right) left = room;
    if (align == Align::Centre) left = room / 2;
    std::string out(static_cast<std::size_t>(left), ' ');
    out += fitted;
    out.append(static_cast<std::size_t>(room - left), ' ');
    return out;
}

std::vector<std::string> wrapCells(std::string_view utf8, int cells) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = utf8.find('\n', start);
        const std::string para = displaySafe(
            utf8.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
        std::string_view rest = para;
        while (true) {
            std::size_t cut = cells <= 0 ? rest.size() : prefixBytes(rest, cells);
            if (cut == rest.size()) {
                lines.emplace_back(rest);
                break;
            }
            if (cut == 0) cut = decodeRune(rest, 0).size;  // a character wider than the line
            // Break at the last blank inside the part that fits, or at the blank just after it.
            std::size_t blank = cut < rest.size() && rest[cut] == ' ' ? cut : rest.substr(0, cut).rfind(' ');
            if (blank != std::string_view::npos && blank > 0) {
                lines.emplace_back(rest.substr(0, blank));
                rest.remove_prefix(blank + 1);
            } else {
                lines.emplace_back(rest.substr(0, cut));
                rest.remove_prefix(cut);
            }
            if (rest.empty()) break;  // the break used the last of the paragraph up
        }
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

}  // namespace quillmoor::platform::text
