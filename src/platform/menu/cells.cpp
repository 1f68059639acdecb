// Measuring painted text in terminal cells and rows.
#include "platform/menu/cells.hpp"

#include "platform/text/display.hpp"
#include "platform/text/utf8.hpp"

namespace quillmoor::platform::menu {

namespace {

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

int charCells(char32_t c) { return text::charCells(c); }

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
        rows += lineRows(text.substr(from, nl == std::string_view::npos ? std::string_view::npos : nl - from),
                         width);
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
        if (full || (w == 0 && static_cast<unsigned char>(piece[0]) < 0x20))
            return;  // no line breaks in a row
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
