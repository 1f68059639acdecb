// Measuring painted text in terminal cells and rows.
#include "platform/menu/cells.hpp"

#include "platform/text/utf8.hpp"

#include <algorithm>
#include <iterator>

namespace quillmoor::platform::menu {

namespace {

struct Range {
    char32_t first, last;
};

// Combining marks and zero-width characters most often met in names and messages.
constexpr Range zeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
    {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0900, 0x0902},
    {0x093A, 0x093A}, {0x093C, 0x093C}, {0x0941, 0x0948}, {0x094D, 0x094D}, {0x0951, 0x0957},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0x302A, 0x302D},
    {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

// East Asian wide and fullwidth blocks, and the emoji blocks terminals draw two cells wide.
constexpr Range wide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F64F},
    {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x3FFFD},
};

template <std::size_t N>
bool within(const Range (&table)[N], char32_t c) {
    const Range* end = table + N;
    const Range* it = std::upper_bound(table, end, c, [](char32_t v, const Range& r) { return v < r.first; });
    return it != table && c <= std::prev(it)->last;
}

// The length of the escape sequence starting at `pos` (an ESC): CSI up to its final byte, OSC
// up to BEL or ESC \, otherwise ESC and the byte after it. An unfinished one runs to the end.
std::size_t escapeLength(std::string_view s, std::size_t pos) {
    std::size_t i = pos + 1;
    if (i >= s.size()) return 1;
    if (s[i] == '[') {
        for (++i; i < s.size(); ++i) {
            const auto b = static_cast<unsigned char>(s[i]);
            if (b >= 0x40 && b <= 0x7E) return i + 1 - pos;
        }
        return s.size() - pos;
    }
    if (s[i] == ']') {
        for (++i; i < s.size(); ++i) {
            if (s[i] == '\a') return i + 1 - pos;
            if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '\\') return i + 2 - pos;
        }
        return s.size() - pos;
    }
    return 2;
}

// Walks the line's pieces: escape sequences (cells < 0) and characters with their cells.
template <typename Visit>
void walk(std::string_view line, Visit visit) {
    std::size_t pos = 0;
    while (pos < line.size()) {
        if (line[pos] == '\x1b') {
            const std::size_t n = escapeLength(line, pos);
            visit(line.substr(pos, n), -1);
            pos += n;
            continue;
        }
        const text::Rune r = text::decodeRune(line, pos);
        visit(line.substr(pos, r.size), r.valid ? charCells(r.value) : 1);
        pos += r.size;
    }
}

}  // namespace

int charCells(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return 0;
    if (c < 0x300) return 1;
    if (within(zeroWidth, c)) return 0;
    if (within(wide, c)) return 2;
    return 1;
}

std::size_t lineCells(std::string_view line) {
    std::size_t cells = 0;
    walk(line, [&](std::string_view, int w) {
        if (w > 0) cells += static_cast<std::size_t>(w);
    });
    return cells;
}

std::size_t lineRows(std::string_view line, int width) {
    if (width < 1) return 1;
    const auto limit = static_cast<std::size_t>(width);
    std::size_t rows = 1, column = 0;
    walk(line, [&](std::string_view, int w) {
        if (w <= 0) return;
        const auto cells = static_cast<std::size_t>(w);
        // The terminal wraps only when a character does not fit: a line that fills the row
        // exactly leaves the cursor waiting at its end, and the CR LF after it starts one row.
        if (column + cells > limit && column > 0) {
            ++rows;
            column = 0;
        }
        column += cells;
    });
    return rows;
}

std::size_t textRows(std::string_view text, int width) {
    std::size_t rows = 0, from = 0;
    while (true) {
        const std::size_t nl = text.find('\n', from);
        rows += lineRows(text.substr(from, nl == std::string_view::npos ? std::string_view::npos : nl - from), width);
        if (nl == std::string_view::npos) return rows;
        from = nl + 1;
    }
}

std::string cutToCells(std::string_view line, std::size_t cells) {
    std::string out;
    out.reserve(line.size());
    std::size_t used = 0;
    bool full = false;
    walk(line, [&](std::string_view piece, int w) {
        if (w < 0) {
            out.append(piece);
            return;
        }
        if (full || (w == 0 && static_cast<unsigned char>(piece[0]) < 0x20)) return;  // no line breaks in a row
        if (used + static_cast<std::size_t>(w) > cells) {
            full = true;  // nothing after a character that did not fit, not even a narrow one
            return;
        }
        used += static_cast<std::size_t>(w);
        out.append(piece);
    });
    return out;
}

}  // namespace quillmoor::platform::menu
