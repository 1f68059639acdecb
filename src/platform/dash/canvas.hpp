// A grid of character cells with their styles, drawn on in memory and shown by the presenter.
#pragma once

#include <climits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dash/geometry.hpp"
#include "platform/dash/theme.hpp"

namespace quillmoor::platform::dash {

/// One cell: the UTF-8 text of one character (with any combining marks after it) and its style.
/// A wide character sits in its left cell; the right cell then has an empty glyph.
struct Cell {
    std::string glyph = " ";
    Style style;

    bool operator==(const Cell&) const = default;
};

/// A width by height grid of cells, every one a blank in the default style to start with.
/// Everything written is clipped to the grid, so drawing can never reach outside it.
class Canvas {
public:
    Canvas() = default;
    Canvas(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    /// The whole canvas as a rectangle.
    Rect bounds() const { return Rect{0, 0, width_, height_}; }

    /// The cell at column x, row y (both inside the canvas).
    const Cell& at(int x, int y) const { return cells_[index(x, y)]; }

    /// Gives the canvas a new size, every cell blank in the default style.
    void resize(int width, int height);
    /// Every cell blank in `style`.
    void clear(Style style = {});
    /// Every cell of `rect` (clipped) set to `glyph` (one character of one cell) in `style`.
    void fill(const Rect& rect, Style style, std::string_view glyph = " ");
    /// Changes the style of every cell of `rect` (clipped) and keeps the glyphs.
    void setStyle(const Rect& rect, Style style);
    /// Turns reverse video on for every cell of `rect` (clipped) and keeps the rest of each style.
    void reverse(const Rect& rect);

    /// Writes `utf8` from column x on row y in `style`, within `maxCells` cells and the canvas.
    /// The text goes through text::displaySafe first, so controls, escape sequences and invalid
    /// bytes show as text. A wide character that does not fit whole is left out; a wide
    /// character partly overwritten is blanked whole. Returns the cells written.
    int text(int x, int y, std::string_view utf8, Style style, int maxCells = INT_MAX);

    /// Like text(), but clipped to `clip` as well.
    int text(const Rect& clip, int x, int y, std::string_view utf8, Style style);

    /// Row y as plain UTF-8 text, every cell's glyph in turn (for tests and captures).
    std::string line(int y) const;
    /// Every row as line() gives it.
    std::vector<std::string> lines() const;

    bool operator==(const Canvas&) const = default;

private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
    }
    // Sets the cell at (x, y), blanking the other half of a wide character it cuts through.
    void place(int x, int y, Cell cell);

    int width_ = 0;
    int height_ = 0;
    std::vector<Cell> cells_;
};

/// The rectangle both `a` and `b` cover (empty when they do not meet).
Rect intersect(const Rect& a, const Rect& b);

}  // namespace quillmoor::platform::dash
