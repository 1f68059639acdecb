// Drawing a table with a header, fitted columns, a selected row and scrolling.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/dash/canvas.hpp"
#include "platform/dash/glyphs.hpp"
#include "platform/text/display.hpp"

namespace quillmoor::platform::dash {

/// One column: its header, its width in cells and how its cells are aligned. The flexible
/// column (the first one marked, if any) takes the width the others leave.
struct Column {
    std::string header = {};
    int width = 0;  ///< the width wanted
    int min = 0;    ///< the least it keeps before it is dropped
    text::Align align = text::Align::Left;
    bool flex = false;
};

/// One row: a text per column (missing ones blank), an optional style for the whole row and
/// optional styles per cell over it.
struct Row {
    std::vector<std::string> cells = {};
    std::optional<Style> style = std::nullopt;
    std::vector<std::optional<Style>> cellStyles = {};
};

/// The widths the columns get in `width` cells, with one blank between neighbours: each fixed
/// column its width and the flexible one the rest. When that does not fit, the flexible column
/// shrinks to its minimum, then the other columns from the last one backwards to theirs, then
/// columns are dropped (width 0) from the last one backwards. The widths plus the gaps between
/// the columns kept never exceed `width`.
std::vector<int> columnWidths(const std::vector<Column>& columns, int width);

/// Which row is selected and which row is at the top; drawTable keeps them in range.
struct TableView {
    std::size_t selected = 0;
    std::size_t top = 0;
    bool showSelection = true;  ///< false: no row is shown reversed

    /// Moves the selection by `delta` rows, stopping at the first and last of `rows` rows.
    void move(long delta, std::size_t rows);
    /// Selects the first (`toEnd` false) or last row.
    void jump(bool toEnd, std::size_t rows);
    /// Brings `selected` into [0, rows) and `top` so that the selection is one of the `visible`
    /// rows from `top` on, without empty rows at the end that rows above could fill.
    void clamp(std::size_t rows, std::size_t visible);
};

/// The styles of a table.
struct TableStyle {
    Style header{Colour::Default, Colour::Default, true};
    Style row;
    Style marker;
};

/// What drawTable showed, for a caller that puts "rows 1-20 of 57" in a frame's title.
struct TableShown {
    std::size_t first = 0;    ///< index of the first row shown
    std::size_t count = 0;    ///< rows shown
    std::size_t total = 0;    ///< rows in all
    std::size_t visible = 0;  ///< rows of `rect` under the header
};

/// Draws the header on the first row of `rect` and the rows under it from view.top on, each
/// cell cut (with the ellipsis) and aligned in its column. Row and cell styles go over `style.row`;
/// the selected row is reversed across the whole width. When rows are cut off above or below,
/// the last column of the rectangle is kept for the moreAbove/moreBelow markers on the first
/// and last row shown. The view is clamped first so that the selection is visible.
TableShown drawTable(Canvas& canvas, const Rect& rect, const std::vector<Column>& columns,
                     const std::vector<Row>& rows, TableView& view, const Glyphs& glyphs,
                     const TableStyle& style = {});

}  // namespace quillmoor::platform::dash
