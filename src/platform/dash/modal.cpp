// Drawing boxes over the screen: a y/n question, and a text viewer for help or a long query.
#include "platform/dash/modal.hpp"

#include <algorithm>

#include "platform/dash/frame.hpp"
#include "platform/dash/layout.hpp"
#include "platform/text/display.hpp"

namespace quillmoor::platform::dash {

Rect drawModal(Canvas& canvas, const Rect& screen, int width, int height, std::string_view title,
               const Glyphs& glyphs, Style style) {
    const Rect box = centred(screen, width, height);
    if (box.empty()) return Rect{};
    // Filling comes before the frame: it wipes what the screen already showed inside the box, and
    // done afterwards it would wipe the frame as well.
    canvas.fill(box, style);
    return drawBox(canvas, box, glyphs, title, style,
                   Style{style.fg, style.bg, true, style.reverse, style.dim});
}

void drawQuestion(Canvas& canvas, const Rect& screen, std::string_view title, std::string_view question,
                  const Glyphs& glyphs, Style style) {
    // Four columns go to the frame and the blank column on each side. The floor of 1 keeps the
    // wrapping width positive on a very narrow screen.
    const int widest = std::max(screen.width() - 4, 1);
    // The question is measured in its displayable form, since escaped control bytes take more
    // cells than they have bytes. The 5 is the width of the answer text. For example, "Quit?"
    // under the title "Quit" gives max(5, 6, 5) = 6, so a box 10 wide and, with one line, 5 high.
    const int wanted =
        std::max({text::textCells(text::displaySafe(question)), text::textCells(title) + 2, 5});
    const int inner = std::min(wanted, widest);
    const std::vector<std::string> lines = text::wrapCells(question, inner);
    // A blank column each side, the frame, the lines, a blank row and the answer row.
    const int height = static_cast<int>(lines.size()) + 4;
    const Rect inside = drawModal(canvas, screen, inner + 4, height, title, glyphs, style);
    if (inside.empty()) return;
    // The blank columns are given up when the inside is two cells wide or less, as nothing would
    // be left for the text.
    const Rect area = inside.width() > 2 ? Rect{inside.x0 + 1, inside.y0, inside.x1 - 1, inside.y1} : inside;
    for (std::size_t i = 0; i < lines.size(); ++i)
        canvas.text(area, area.x0, area.y0 + static_cast<int>(i), lines[i], style);
    const std::string answer = "y / n";
    const int ax = area.x0 + std::max(0, (area.width() - 5) / 2);
    // Placed on the last inside row rather than after the lines, and written after them, so the
    // answer still gets its row when a short screen cuts the box.
    canvas.text(area, ax, area.y1 - 1, answer, Style{style.fg, style.bg, true, style.reverse, style.dim});
}

void TextView::scroll(long delta, std::size_t lines, std::size_t visible) {
    // The furthest top that still fills the view: 10 lines with 4 visible give 6. When everything
    // fits it is 0 and scrolling does nothing.
    const long last = lines > visible ? static_cast<long>(lines - visible) : 0;
    // The old top is brought into range before delta is added, so a position left over from a
    // longer text moves at once: with a last of 6, a top of 9 and a delta of -1 give 5.
    top = static_cast<std::size_t>(
        std::clamp(static_cast<long>(std::min<std::size_t>(top, last)) + delta, 0L, last));
}

TextShown drawTextViewer(Canvas& canvas, const Rect& screen, std::string_view title, std::string_view body,
                         TextView& view, const Glyphs& glyphs, Style style) {
    TextShown shown;
    const int marginX = screen.width() >= 40 ? 2 : 1;
    const Rect inside =
        drawModal(canvas, screen, screen.width() - 2 * marginX, screen.height() - 2, title, glyphs, style);
    // Without an inside the counts stay zero and the view keeps its position.
    if (inside.empty()) return shown;
    const Rect area = inside.width() > 2 ? Rect{inside.x0 + 1, inside.y0, inside.x1 - 1, inside.y1} : inside;
    const std::vector<std::string> lines = text::wrapCells(body, area.width());
    shown.lines = lines.size();
    shown.visible = static_cast<std::size_t>(area.height());
    // A move by 0 only clamps. It has to come before view.top is used, because a resize or another
    // body may have left it past the end.
    view.scroll(0, shown.lines, shown.visible);
    for (std::size_t i = 0; i < shown.visible && view.top + i < lines.size(); ++i)
        canvas.text(area, area.x0, area.y0 + static_cast<int>(i), lines[view.top + i], style);
    // The right edge of a Rect is exclusive, so x1 of the inside is the frame's own column; the
    // markers go over the frame drawn earlier.
    const int frameX = inside.x1;  // the frame's right column
    if (view.top > 0) canvas.text(frameX, inside.y0, glyphs.moreAbove, style, 1);
    if (view.top + shown.visible < shown.lines)
        canvas.text(frameX, inside.y1 - 1, glyphs.moreBelow, style, 1);
    return shown;
}

}  // namespace quillmoor::platform::dash
