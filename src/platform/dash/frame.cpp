// Drawing frames, the tab bar and the status line onto a canvas.
#include "platform/dash/frame.hpp"

#include <algorithm>

#include "platform/dash/layout.hpp"
#include "platform/text/display.hpp"

namespace quillmoor::platform::dash {

// Draws the fixed parts of a screen and tells the caller what is left or where things went.
// drawBox and drawBlock return the area inside the frame for the content, and drawTabBar uses that
// area to lay out its tabs and returns the place of each one drawn. Texts are made displayable
// before they are measured, so the widths used for cutting and placing match what reaches the
// canvas.
Rect drawBox(Canvas& canvas, const Rect& rect, const Glyphs& glyphs, std::string_view title, Style border,
             Style titleStyle) {
    // Too small for two borders in either direction: nothing is drawn, and the whole area goes
    // back to the caller.
    if (rect.width() < 2 || rect.height() < 2) return rect;
    // The sides leave out the corners, which are set one by one below. In a 2 by 2 box the sides
    // are empty and only corners show.
    canvas.fill(Rect{rect.x0 + 1, rect.y0, rect.x1 - 1, rect.y0 + 1}, border, glyphs.horizontal);
    canvas.fill(Rect{rect.x0 + 1, rect.y1 - 1, rect.x1 - 1, rect.y1}, border, glyphs.horizontal);
    canvas.fill(Rect{rect.x0, rect.y0 + 1, rect.x0 + 1, rect.y1 - 1}, border, glyphs.vertical);
    canvas.fill(Rect{rect.x1 - 1, rect.y0 + 1, rect.x1, rect.y1 - 1}, border, glyphs.vertical);
    canvas.fill(Rect{rect.x0, rect.y0, rect.x0 + 1, rect.y0 + 1}, border, glyphs.topLeft);
    canvas.fill(Rect{rect.x1 - 1, rect.y0, rect.x1, rect.y0 + 1}, border, glyphs.topRight);
    canvas.fill(Rect{rect.x0, rect.y1 - 1, rect.x0 + 1, rect.y1}, border, glyphs.bottomLeft);
    canvas.fill(Rect{rect.x1 - 1, rect.y1 - 1, rect.x1, rect.y1}, border, glyphs.bottomRight);
    if (!title.empty()) {
        // Two cells less than the box, so that both corners stay visible beside a long title.
        const std::string shown = text::fitCells(text::displaySafe(title), rect.width() - 2, glyphs.ellipsis);
        canvas.text(rect.x0 + 1, rect.y0, shown, titleStyle, rect.width() - 2);
    }
    return inset(rect);
}

Rect drawBlock(Canvas& canvas, const Block& block, const Glyphs& glyphs) {
    if (block.border)
        return drawBox(canvas, block.rect, glyphs, block.title, block.borderStyle, block.titleStyle);
    if (block.title.empty() || block.rect.empty()) return block.rect;
    const std::string shown =
        text::fitCells(text::displaySafe(block.title), block.rect.width(), glyphs.ellipsis);
    canvas.text(block.rect, block.rect.x0, block.rect.y0, shown, block.titleStyle);
    Rect inside = block.rect;
    inside.y0 += 1;
    // A title on a block one row high uses it up, and the caller gets the plain empty rectangle.
    return inside.empty() ? Rect{} : inside;
}

std::vector<TabPlace> drawTabBar(Canvas& canvas, const TabBar& bar, const Glyphs& glyphs) {
    Block frame = bar.block;
    // Works on a copy without its title, so a block without a border does not give up its first
    // row to one.
    frame.title.clear();
    const Rect inside = drawBlock(canvas, frame, glyphs);
    std::vector<TabPlace> places;
    if (inside.empty()) return places;
    const int y = inside.y0;
    int x = inside.x0;
    for (std::size_t i = 0; i < bar.names().size(); ++i) {
        // Skipped names keep their index, so the index in a TabPlace still refers to the bar's
        // full list.
        if (!bar.selectable(i)) continue;
        const std::string name = " " + text::displaySafe(bar.names()[i]) + " ";
        const int w = text::textCells(name);
        const int sep = places.empty() ? 0 : 1;
        // Tabs are drawn whole or not at all, and the first that does not fit ends the bar. In 12
        // cells, "One" and "Two" take 5 + 1 + 5 = 11, and a third has no room.
        if (x + sep + w > inside.x1) break;
        if (sep) canvas.text(inside, x, y, glyphs.separator, bar.inactiveStyle);
        x += sep;
        Style style = bar.styleOf(i);
        // Bold is added on top of the tab's own style, so the active tab stands out whatever that
        // style is.
        if (i == bar.active()) style.bold = true;
        canvas.text(inside, x, y, name, style);
        // The place includes the blanks around the name but not the separator, which belongs to no
        // tab.
        places.push_back(TabPlace{i, Rect{x, y, x + w, y + 1}});
        x += w;
    }
    return places;
}

void drawStatusLine(Canvas& canvas, const Rect& rect, std::string_view left, std::string_view right,
                    Style style, const Glyphs& glyphs) {
    const Rect row = rowOf(rect, 0);
    if (row.empty()) return;
    // Painted first, so the gap between the two texts has the line's style and nothing older shows
    // through.
    canvas.fill(row, style);
    const std::string r = text::displaySafe(right);
    const int rw = text::textCells(r);
    int leftRoom = row.width();
    // A right text wider than the row is left out rather than cut, and the left text then has the
    // whole row.
    if (rw > 0 && rw <= row.width()) {
        canvas.text(row, row.x1 - rw, row.y0, r, style);
        // Keeps one blank between the texts: in 20 cells, a right text of 5 leaves 14 for the
        // left.
        leftRoom = std::max(0, row.width() - rw - 1);
    }
    canvas.text(row, row.x0, row.y0, text::fitCells(text::displaySafe(left), leftRoom, glyphs.ellipsis),
                style);
}

}  // namespace quillmoor::platform::dash
