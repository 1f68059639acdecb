// A grid of character cells with their styles, drawn on in memory and shown by the presenter.
#include "platform/dash/canvas.hpp"

#include <algorithm>

#include "platform/text/display.hpp"
#include "platform/text/utf8.hpp"

namespace quillmoor::platform::dash {

// Keeps a grid of styled cells in one row-by-row vector and clips what is drawn to it. Text goes
// from the cell-limited overload to the rectangle one, which makes it displayable, splits it into
// characters and stores them through place; fill uses place too. The rule they keep is that a wide
// character is a glyph in its left cell followed by an empty glyph in the right one. Clipping
// comes before any access to a cell, because index does no range check.
Rect intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    // Rectangles that do not meet all give the same empty value, so results compare equal and the
    // drawing loops run zero times.
    if (r.empty()) return Rect{};
    return r;
}

Canvas::Canvas(int width, int height) { resize(width, height); }

void Canvas::resize(int width, int height) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    cells_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), Cell{});
}

void Canvas::clear(Style style) { std::fill(cells_.begin(), cells_.end(), Cell{" ", style}); }

// (x, y) must be inside the canvas.
void Canvas::place(int x, int y, Cell cell) {
    Cell& target = cells_[index(x, y)];
    // Cutting through a wide character leaves its other half as a blank of its style.
    if (target.glyph.empty() && x > 0) {
        // An empty glyph marks a right half, so the character being cut is in the cell before it.
        Cell& left = cells_[index(x - 1, y)];
        left.glyph = " ";
    } else if (!target.glyph.empty() && x + 1 < width_ && cells_[index(x + 1, y)].glyph.empty() &&
               text::textCells(target.glyph) == 2) {
        cells_[index(x + 1, y)].glyph = " ";
    }
    target = std::move(cell);
}

void Canvas::fill(const Rect& rect, Style style, std::string_view glyph) {
    const Rect r = intersect(rect, bounds());
    // A glyph of any other width would shift the rest of the row when it is shown.
    const std::string g = text::textCells(glyph) == 1 ? text::displaySafe(glyph) : std::string(" ");
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) place(x, y, Cell{g, style});
}

void Canvas::setStyle(const Rect& rect, Style style) {
    const Rect r = intersect(rect, bounds());
    // Writes the style directly, as unchanged glyphs cannot split a wide character.
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) cells_[index(x, y)].style = style;
}

void Canvas::reverse(const Rect& rect) {
    const Rect r = intersect(rect, bounds());
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) cells_[index(x, y)].style.reverse = true;
}

int Canvas::text(int x, int y, std::string_view utf8, Style style, int maxCells) {
    // Comparing with the room left avoids adding x to the default INT_MAX, which would overflow.
    // The limit counts from x even when x is negative: from -2, 3 cells end at column 1.
    const int limit = maxCells >= width_ - x ? width_ : x + std::max(0, maxCells);
    return text(Rect{0, 0, limit, height_}, x, y, utf8, style);
}

int Canvas::text(const Rect& clip, int x, int y, std::string_view utf8, Style style) {
    const Rect r = intersect(clip, bounds());
    if (y < r.y0 || y >= r.y1) return 0;
    const std::string safe = text::displaySafe(utf8);
    int col = x;
    int lastBase = -1;  // where the last character written went, for combining marks
    for (std::size_t pos = 0; pos < safe.size();) {
        const text::Rune rune = text::decodeRune(safe, pos);
        const std::string_view bytes = std::string_view(safe).substr(pos, rune.size);
        pos += rune.size;
        const int w = text::charCells(rune.value);
        if (w == 0) {
            // Marks take no cell of their own. Those with no visible character before them are
            // dropped.
            if (lastBase >= 0) cells_[index(lastBase, y)].glyph += bytes;
            continue;
        }
        // Stops instead of skipping, so a narrow character cannot move up into the place of a wide
        // one that did not fit.
        if (col + w > r.x1) break;
        if (col >= r.x0) {
            place(col, y, Cell{std::string(bytes), style});
            // Placing the left half has already blanked an old right half here, so this call does
            // not mistake the new character for one it cuts.
            if (w == 2) place(col + 1, y, Cell{"", style});
            lastBase = col;
        } else {
            lastBase = -1;
            // A wide character half left of the clip shows as a blank in its right half.
            if (w == 2 && col + 1 >= r.x0) place(col + 1, y, Cell{" ", style});
        }
        col += w;
    }
    // Cells left of the clip do not count: "abcdef" from -2 on a canvas 6 wide ends at column 4
    // and returns 4.
    return std::max(0, col - std::max(x, r.x0));
}

std::string Canvas::line(int y) const {
    std::string out;
    // Right halves add nothing, so a row with wide characters has fewer characters than columns.
    for (int x = 0; x < width_; ++x) out += at(x, y).glyph;
    return out;
}

std::vector<std::string> Canvas::lines() const {
    std::vector<std::string> out;
    for (int y = 0; y < height_; ++y) out.push_back(line(y));
    return out;
}

}  // namespace quillmoor::platform::dash
