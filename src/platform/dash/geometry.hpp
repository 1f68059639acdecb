// Rectangles on the terminal grid, given as two corners with the second one exclusive.
#pragma once

namespace quillmoor::platform::dash {

/// The cells from (x0, y0) up to but not including (x1, y1), as (column, row).
struct Rect {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;

    /// Columns covered; 0 when the corners are swapped or equal.
    int width() const { return x1 > x0 ? x1 - x0 : 0; }
    /// Rows covered; 0 when the corners are swapped or equal.
    int height() const { return y1 > y0 ? y1 - y0 : 0; }
    /// True when the rectangle covers no cell.
    bool empty() const { return width() == 0 || height() == 0; }

    bool operator==(const Rect&) const = default;
};

}  // namespace quillmoor::platform::dash
