// Splitting a rectangle into rows or columns by fixed sizes and shares, with minimum sizes.
#pragma once

#include <vector>

#include "platform/dash/geometry.hpp"

namespace quillmoor::platform::dash {

/// One part of a split: a fixed size, or a share of what the fixed parts leave, never below
/// `min` while there is room.
struct Part {
    int size = 0;      ///< cells, for a fixed part (share 0)
    double share = 0;  ///< > 0: a part that takes this share of the rest
    int min = 0;       ///< the least a share part gets while there is room

    /// A part of exactly `cells` cells.
    static Part fixed(int cells) { return Part{cells, 0, 0}; }
    /// A part taking `share` of the rest, at least `min` cells.
    static Part flex(double share, int min = 0) { return Part{0, share, min}; }
};

/// Which way a split goes.
enum class Axis {
    Rows,     ///< parts stacked from top to bottom
    Columns,  ///< parts side by side from left to right
};

/// The parts of `rect` along `axis`, in order, with `gap` cells between neighbours. Fixed parts
/// and the minimums of the share parts are given first; what is left is shared out by share,
/// the rounding leftovers going to the last share parts. When even that does not fit, parts are
/// cut from the last one backwards, down to nothing. The parts never overlap and never leave
/// `rect`; an empty rectangle stands for a part that got no room.
std::vector<Rect> split(const Rect& rect, Axis axis, const std::vector<Part>& parts, int gap = 0);

/// Columns (side by side) when `rect` is at least `minWidth` cells wide, else rows (stacked):
/// panels that would be too narrow next to each other go one under the other.
Axis fitAxis(const Rect& rect, int minWidth);

/// `rect` shrunk by `margin` cells on every side (empty when too small).
Rect inset(const Rect& rect, int margin = 1);

/// A width by height rectangle centred in `outer`, cut to fit it.
Rect centred(const Rect& outer, int width, int height);

/// One row of `rect`, counted from its top (empty when outside).
Rect rowOf(const Rect& rect, int row);

}  // namespace quillmoor::platform::dash
