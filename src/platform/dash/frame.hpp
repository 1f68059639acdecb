// Drawing frames, the tab bar and the status line onto a canvas.
#pragma once

#include <string_view>
#include <vector>

#include "platform/dash/canvas.hpp"
#include "platform/dash/glyphs.hpp"
#include "platform/dash/widgets.hpp"

namespace quillmoor::platform::dash {

/// Draws a frame along the edge of `rect` with `title` in its top line (after one frame cell,
/// cut with the ellipsis when too long) and returns the inside. A rectangle under 2 by 2 gets
/// no frame and is returned whole.
Rect drawBox(Canvas& canvas, const Rect& rect, const Glyphs& glyphs, std::string_view title,
             Style border = {}, Style titleStyle = {});

/// Draws a Block: its frame and title when it has a border, else only the title on its first
/// row. Returns the inside (the rows under the title for a block without a border and with a
/// title).
Rect drawBlock(Canvas& canvas, const Block& block, const Glyphs& glyphs);

/// Where one tab was drawn, for matching a mouse click to it.
struct TabPlace {
    std::size_t index;  ///< the tab's index in the bar
    Rect rect;          ///< the cells its name covers
};

/// Draws the bar's tabs, in order, on the first row inside its block (its frame drawn when
/// it has a border): each name between two blanks in its style, the active one bold as well,
/// with the separator glyph between neighbours. An empty-named tab is drawn as nothing. Tabs
/// that do not fit are left out. Returns where each drawn tab went.
std::vector<TabPlace> drawTabBar(Canvas& canvas, const TabBar& bar, const Glyphs& glyphs);

/// Fills the first row of `rect` in `style` and writes `left` from its left edge and `right`
/// against its right edge; `right` is kept whole when it fits and `left` is cut (with the
/// ellipsis) to leave it room and one blank.
void drawStatusLine(Canvas& canvas, const Rect& rect, std::string_view left, std::string_view right,
                    Style style, const Glyphs& glyphs);

}  // namespace quillmoor::platform::dash
