// What a form looks like: every cell of the terminal with its character and its colour role.
#include "platform/form/view.hpp"

#include "platform/text/utf8.hpp"

namespace quillmoor::platform::form {

namespace {

// Writes `text` from `col` on one row, within [col, limit), one character per cell run.
// A wide character that would cross `limit` is left out.
void put(Canvas& canvas, int row, int col, int limit, const std::u32string& text, Role role) {
    if (row < 0 || row >= canvas.rows) return;
    if (limit > canvas.cols) limit = canvas.cols;
    int x = col;
    for (char32_t c : text) {
        int w = cellWidth(c);
        if (w == 0) {
            // A mark with no character before it in this text is dropped. After a wide character
            // at columns 5 and 6, x is 7: base starts at 6, finds it empty and steps back to 5.
            if (x > col && x - 1 < limit) {
                // Combining marks join the character before them; skip back over a wide one's
                // right half.
                int base = x - 1;
                while (base > col && canvas.at(base, row).text.empty()) --base;
                canvas.at(base, row).text.push_back(c);
            }
            continue;
        }
        // Ends the whole text, so a narrower character further on cannot slip into the gap.
        if (x + w > limit) break;
        canvas.at(x, row) = Cell{std::u32string(1, c), role};
        // Empty right halves let rowText give the character once and tell the painter to skip the
        // cell.
        for (int i = 1; i < w; ++i) canvas.at(x + i, row) = Cell{U"", role};
        x += w;
    }
}

// Clips on the right only, so the row and the starting column must already lie on the canvas.
void fill(Canvas& canvas, int row, Span span, Role role) {
    for (int c = span.col; c < span.col + span.width && c < canvas.cols; ++c)
        canvas.at(c, row) = Cell{U" ", role};
}

void drawBorder(Canvas& canvas, const std::string& title) {
    int w = canvas.cols, h = canvas.rows;
    if (w < 2 || h < 2) return;
    for (int c = 1; c < w - 1; ++c) {
        canvas.at(c, 0) = Cell{U"═", Role::Border};
        canvas.at(c, h - 1) = Cell{U"═", Role::Border};
    }
    for (int r = 1; r < h - 1; ++r) {
        canvas.at(0, r) = Cell{U"║", Role::Border};
        canvas.at(w - 1, r) = Cell{U"║", Role::Border};
    }
    canvas.at(0, 0) = Cell{U"╔", Role::Border};
    canvas.at(w - 1, 0) = Cell{U"╗", Role::Border};
    canvas.at(0, h - 1) = Cell{U"╚", Role::Border};
    canvas.at(w - 1, h - 1) = Cell{U"╝", Role::Border};
    // Drawn over the finished top edge, between the corners: w - 2 cells starting at column 1.
    put(canvas, 0, 1, w - 1, fitWithEllipsis(text::decodeUtf8(title), w - 2), Role::Title);
}

}  // namespace

std::string Canvas::rowText(int row) const {
    std::string out;
    for (int c = 0; c < cols; ++c)
        for (char32_t ch : at(c, row).text) text::appendUtf8(out, ch);
    return out;
}

// Text that fits comes back unchanged; otherwise one cell is kept for the ellipsis. "abcdef" in 4
// cells gives "abc…". Wide characters can leave a cell unused: "日本語" in 4 cells gives "日…", which
// takes 3.
std::u32string fitWithEllipsis(const std::u32string& text, int cells) {
    if (cellWidth(text) <= cells) return text;
    if (cells <= 0) return U"";
    std::u32string out;
    int used = 0;
    for (char32_t c : text) {
        int w = cellWidth(c);
        if (used + w > cells - 1) break;
        out.push_back(c);
        used += w;
    }
    out.push_back(U'…');
    return out;
}

// Builds a new canvas from the form's stored geometry, so the form must have been resized to the
// terminal first. Items without a row are scrolled out and skipped, and the cursor stays unset
// unless a visible focused field sets it.
Canvas render(const Form& form) {
    const Geometry& g = form.geometry();
    Canvas canvas;
    canvas.cols = g.cols > 0 ? g.cols : 0;
    canvas.rows = g.rows > 0 ? g.rows : 0;
    canvas.cells.assign(static_cast<std::size_t>(canvas.cols * canvas.rows), Cell{});
    if (form.border()) drawBorder(canvas, form.title());

    for (std::size_t i = 0; i < form.fieldCount(); ++i) {
        const ItemPlace& place = g.fields[i];
        if (!place.row) continue;
        int row = *place.row;
        const FieldOptions& options = form.fieldOptions(i);
        fill(canvas, row, place.label, Role::Label);
        put(canvas, row, place.label.col, place.label.col + place.label.width,
            text::decodeUtf8(options.label), Role::Label);
        fill(canvas, row, place.area, Role::Field);
        const LineEdit& edit = form.fieldEdit(i);
        const FieldView& view = form.fieldView(i);
        // substr throws when the start is past the end, hence the cap on the offset.
        std::u32string shown = edit.text().substr(std::min(view.offset, edit.text().size()));
        // One mask per character matches displayWidth, which counts 1 for each character of a
        // masked field, so the cursor column below stays in step.
        if (options.masked) shown.assign(shown.size(), options.mask);
        put(canvas, row, place.area.col, place.area.col + place.area.width, shown, Role::Field);
        if (form.focusedField() == i && place.area.width > 0) {
            int col = place.area.col;
            // Adds up the cells between the first shown character and the insertion point. With
            // offset 8, cursor 20 and a field of 13 cells at column 14, narrow text gives 14 + 12
            // = 26, the field's last cell.
            for (std::size_t k = view.offset; k < edit.cursor(); ++k)
                col += displayWidth(options, edit.text()[k]);
            if (col < place.area.col + place.area.width) canvas.cursor = std::pair{col, row};
        }
    }
    for (std::size_t b = 0; b < form.buttonCount(); ++b) {
        const ItemPlace& place = g.buttons[b];
        if (!place.row) continue;
        // Focus positions count the fields first, so with four fields button 1 is position 5.
        Role role = form.focus() == form.fieldCount() + b ? Role::FocusedButton : Role::Button;
        fill(canvas, *place.row, place.area, role);
        std::u32string label = text::decodeUtf8(form.buttonOptions(b).label);
        int col = place.area.col + buttonMargin;
        // The limit is the end of the button's area, so a button narrowed at the content edge has
        // its label cut there.
        put(canvas, *place.row, col, place.area.col + place.area.width, label, role);
    }
    return canvas;
}

}  // namespace quillmoor::platform::form
