// Drawing a table with a header, fitted columns, a selected row and scrolling.
#include "platform/dash/table.hpp"

#include <algorithm>
#include <numeric>

#include "platform/dash/layout.hpp"

namespace quillmoor::platform::dash {

// Fits columns into a width, keeps a selection and scroll position within the row count, and draws
// the result on a canvas. drawTable clamps the caller's view first, because the rows it draws
// start at view.top, then passes one set of widths from columnWidths to drawCells for the header
// and the rows alike. The flexible column takes the rest if that reaches its minimum; otherwise it
// starts from that minimum and the others give way. In 20 cells, widths 6 and 8 (minimums 3 and 4)
// beside a flexible minimum of 10 become 4, 4 and 10.
std::vector<int> columnWidths(const std::vector<Column>& columns, int width) {
    const std::size_t n = columns.size();
    std::vector<int> w(n, 0);
    std::size_t flex = n;
    for (std::size_t i = 0; i < n; ++i) {
        w[i] = std::max(0, columns[i].width);
        if (columns[i].flex && flex == n) flex = i;
    }
    auto kept = [&] {
        return static_cast<int>(std::count_if(w.begin(), w.end(), [](int v) { return v > 0; }));
    };
    auto used = [&] { return std::accumulate(w.begin(), w.end(), 0) + std::max(0, kept() - 1); };
    if (flex < n) {
        w[flex] = 0;
        // Counts one more blank for the flexible column itself: its width is 0 here, so used()
        // leaves that gap out.
        const int rest = width - used() - (kept() > 0 ? 1 : 0);
        if (rest >= std::max(1, columns[flex].min)) {
            w[flex] = rest;
            return w;
        }
        w[flex] = std::max(0, columns[flex].min);
    }
    // Shrink the fixed columns from the last one backwards to their minimums.
    for (std::size_t i = n; i-- > 0 && used() > width;) {
        if (i == flex) continue;
        const int floor = std::min(w[i], std::max(0, columns[i].min));
        w[i] -= std::min(w[i] - floor, used() - width);
    }
    // Then drop whole columns from the last one backwards.
    for (std::size_t i = n; i-- > 0 && used() > width;) w[i] = 0;
    // What the shrinking freed beyond the flexible column's minimum is still its own.
    if (flex < n && w[flex] > 0) w[flex] += width - used();
    return w;
}

void TableView::move(long delta, std::size_t rows) {
    if (rows == 0) {
        selected = 0;
        return;
    }
    // Signed arithmetic lets a negative delta pass below 0 before the clamp, and a selection left
    // over from a longer list counts from the last row.
    const long target = static_cast<long>(std::min(selected, rows - 1)) + delta;
    selected = static_cast<std::size_t>(std::clamp(target, 0L, static_cast<long>(rows - 1)));
}

void TableView::jump(bool toEnd, std::size_t rows) { selected = toEnd && rows > 0 ? rows - 1 : 0; }

void TableView::clamp(std::size_t rows, std::size_t visible) {
    if (rows == 0) {
        selected = 0;
        top = 0;
        return;
    }
    selected = std::min(selected, rows - 1);
    if (visible == 0) {
        top = selected;
        return;
    }
    // Returning here also keeps rows - visible below from wrapping round, since both are unsigned.
    if (rows <= visible) {
        top = 0;
        return;
    }
    // The last full page bounds the top: 10 rows with 3 visible allow at most 7.
    top = std::min(top, rows - visible);
    if (showSelection) {
        if (selected < top) top = selected;
        if (selected >= top + visible) top = selected - visible + 1;
    }
}

namespace {

// The upper style replaces the lower one whole; its default fields are not filled in from the
// base.
Style over(Style base, const std::optional<Style>& top) { return top ? *top : base; }

// Writes one line of cells in their columns, each cut and aligned.
void drawCells(Canvas& canvas, const Rect& line, const std::vector<Column>& columns,
               const std::vector<int>& widths, const std::vector<std::string>& cells, Style base,
               const std::vector<std::optional<Style>>& styles, const Glyphs& glyphs) {
    int x = line.x0;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        // A dropped column takes neither its cells nor the blank after it, so the next one moves
        // left.
        if (widths[c] <= 0) continue;
        const std::string value = c < cells.size() ? text::displaySafe(cells[c]) : std::string();
        const Style style = c < styles.size() ? over(base, styles[c]) : base;
        canvas.text(line, x, line.y0, text::padCells(value, widths[c], columns[c].align, glyphs.ellipsis),
                    style);
        x += widths[c] + 1;
    }
}

}  // namespace

TableShown drawTable(Canvas& canvas, const Rect& rect, const std::vector<Column>& columns,
                     const std::vector<Row>& rows, TableView& view, const Glyphs& glyphs,
                     const TableStyle& style) {
    TableShown shown;
    shown.total = rows.size();
    if (rect.empty()) return shown;
    // The empty-rectangle return above guarantees a height of at least 1, so this cannot go
    // negative before the cast.
    const std::size_t visible = static_cast<std::size_t>(rect.height() - 1);
    shown.visible = visible;
    view.clamp(rows.size(), visible);
    const bool cut = rows.size() > visible;
    Rect body = rect;
    if (cut && body.width() > 1) body.x1 -= 1;  // the marker column
    const std::vector<int> widths = columnWidths(columns, body.width());

    std::vector<std::string> headers;
    for (const Column& c : columns) headers.push_back(c.header);
    canvas.fill(rowOf(rect, 0), style.header);
    drawCells(canvas, rowOf(body, 0), columns, widths, headers, style.header, {}, glyphs);

    shown.first = view.top;
    for (std::size_t i = 0; i < visible && view.top + i < rows.size(); ++i) {
        const Row& row = rows[view.top + i];
        const Rect line = rowOf(rect, static_cast<int>(i) + 1);
        const Style base = over(style.row, row.style);
        // Fills the whole line first so that the gaps between columns and the marker column carry
        // the row's style too.
        canvas.fill(line, base);
        drawCells(canvas, rowOf(body, static_cast<int>(i) + 1), columns, widths, row.cells, base,
                  row.cellStyles, glyphs);
        // Comes after the cells are drawn, so that cells with their own style are reversed as
        // well.
        if (view.showSelection && view.top + i == view.selected) canvas.reverse(line);
        ++shown.count;
    }
    // With only a header row there is no shown row to put a marker on, even though rows are cut.
    if (cut && rect.width() > 1 && shown.count > 0) {
        const int mx = rect.x1 - 1;
        if (view.top > 0) canvas.text(rect, mx, rect.y0 + 1, glyphs.moreAbove, style.marker);
        if (view.top + shown.count < rows.size())
            canvas.text(rect, mx, rect.y0 + static_cast<int>(shown.count), glyphs.moreBelow, style.marker);
    }
    return shown;
}

}  // namespace quillmoor::platform::dash
