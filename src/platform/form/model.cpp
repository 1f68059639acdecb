// The form as a value: fields, buttons, focus, layout geometry and the handling of keys and clicks.
#include "platform/form/model.hpp"

#include <algorithm>

#include "platform/text/utf8.hpp"

namespace quillmoor::platform::form {

namespace {

// Items sit on every other row, so one empty row separates them; the buttons share the row
// after the last field.
constexpr int rowStep = 2;
// One empty cell between buttons.
constexpr int buttonGap = 1;

}  // namespace

// Clicking and scrolling both measure with this, so they agree on where each character lies. A
// masked field spends one cell even on a character that is two cells wide.
int displayWidth(const FieldOptions& options, char32_t c) { return options.masked ? 1 : cellWidth(c); }

void Form::addField(FieldOptions options) {
    // The editor must be built before the next line moves `options`, with its text, into the
    // field.
    LineEdit edit(options.text);
    fields_.push_back(Field{std::move(options), std::move(edit), {}});
    layout();
}

void Form::addButton(ButtonOptions options) {
    buttons_.push_back(std::move(options));
    layout();
}

void Form::setFrame(bool border, std::string title) {
    border_ = border;
    title_ = std::move(title);
    layout();
}

// Positions number the fields first and then the buttons; one past the last is ignored. Rows are
// scrolled before the layout because layout() turns rowShift_ into screen rows.
void Form::setFocus(std::size_t position) {
    if (position >= positions()) return;
    focus_ = position;
    scrollRowsToFocus();
    layout();
}

std::optional<std::size_t> Form::focusedField() const {
    if (focus_ < fields_.size()) return focus_;
    return std::nullopt;
}

// The first layout refreshes the content height that scrollRowsToFocus() reads from geometry_; the
// second places the items with the resulting rowShift_. Dropping either leaves stale positions.
void Form::resize(int cols, int rows) {
    cols_ = cols;
    rows_ = rows;
    layout();
    scrollRowsToFocus();
    layout();
}

// The extra cell separates the labels from the input areas, which all start in the same column:
// labels of 4 and 5 cells give 6.
int Form::labelWidth() const {
    int widest = 0;
    for (const auto& f : fields_) widest = std::max(widest, cellWidth(text::decodeUtf8(f.options.label)));
    return widest + 1;
}

void Form::next() {
    if (positions() > 0) setFocus((focus_ + 1) % positions());
}

void Form::previous() {
    // Adding positions() before subtracting keeps the unsigned value from wrapping below zero:
    // from 0 with 3 positions, (0 + 3 - 1) % 3 gives 2, the last.
    if (positions() > 0) setFocus((focus_ + positions() - 1) % positions());
}

// The focus moves first, so the callback already sees the button focused. A button without a
// callback just takes the focus.
void Form::press(std::size_t button) {
    setFocus(fields_.size() + button);
    if (buttons_[button].onPress) buttons_[button].onPress(*this);
}

// Keys that act on the whole form are settled in the switch. The rest go to the focused field, and
// are dropped when a button has the focus.
void Form::handleKey(const Key& key) {
    switch (key.name) {
        case KeyName::Tab:
            next();
            return;
        case KeyName::BackTab:
            previous();
            return;
        case KeyName::Escape:
            // Escape only returns to the first position; closing is left to Interrupt.
            setFocus(0);
            return;
        case KeyName::Interrupt:
            close();
            return;
        case KeyName::Enter:
            if (focus_ >= fields_.size())
                press(focus_ - fields_.size());
            else
                next();
            return;
        default:
            break;
    }
    if (focus_ < fields_.size()) editField(fields_[focus_], key);
}

void Form::editField(Field& field, const Key& key) {
    LineEdit& e = field.edit;
    switch (key.name) {
        case KeyName::Rune:
            e.insert(key.rune);
            break;
        case KeyName::Left:
            e.left();
            break;
        case KeyName::Right:
            e.right();
            break;
        case KeyName::WordLeft:
            e.wordLeft();
            break;
        case KeyName::WordRight:
            e.wordRight();
            break;
        case KeyName::Home:
            e.home();
            break;
        case KeyName::End:
            e.end();
            break;
        case KeyName::Backspace:
            e.backspace();
            break;
        case KeyName::Delete:
            e.deleteForward();
            break;
        case KeyName::KillToEnd:
            e.killToEnd();
            break;
        case KeyName::ClearLine:
            e.clear();
            break;
        case KeyName::DeleteWordBefore:
            e.deleteWordBefore();
            break;
        default:
            // Nothing changed, so the field need not be scrolled; the cases that break do reach
            // scrollField().
            return;
    }
    scrollField(field);
}

// A click is a left press and release in the same cell. Pressing at column 4 and releasing at
// column 5 does nothing, so a click can be abandoned by moving away.
void Form::handleMouse(const MouseEvent& event) {
    if (event.button != MouseButton::Left) return;
    if (event.pressed) {
        pressedAt_ = std::pair{event.col, event.row};
        return;
    }
    bool samePlace = pressedAt_ && *pressedAt_ == std::pair{event.col, event.row};
    // Forgotten before the click is handled, so a second release without a new press cannot click
    // again.
    pressedAt_.reset();
    if (samePlace) click(event.col, event.row);
}

void Form::click(int col, int row) {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        // A copy: giving the focus lays the form out again.
        const ItemPlace place = geometry_.fields[i];
        // The row of an item scrolled out of view is empty and equals no row number, so hidden
        // items cannot be hit.
        if (place.row != row) continue;
        if (place.label.contains(col)) {
            setFocus(i);
        } else if (place.area.contains(col)) {
            setFocus(i);
            Field& f = fields_[i];
            // The character under the click, or the end when the click lies beyond the text.
            const std::u32string& text = f.edit.text();
            // Walks from the first visible character, with x as the right edge of the current one.
            // With the area at column 10 and "abc" unscrolled, a click at 11 passes a (x = 11) and
            // stops at b (x = 12), giving index 1. Either cell of a wide character selects it.
            std::size_t index = f.view.offset;
            for (int x = place.area.col; index < text.size(); ++index) {
                x += displayWidth(f.options, text[index]);
                if (col < x) break;
            }
            f.edit.setCursor(index);
            scrollField(f);
        }
        return;
    }
    for (std::size_t b = 0; b < buttons_.size(); ++b) {
        const ItemPlace place = geometry_.buttons[b];
        if (place.row == row && place.area.contains(col)) {
            press(b);
            return;
        }
    }
}

// Works in rows relative to the content's top and moves rowShift_ just far enough to show the
// focus. Three fields and a button row end at row 6; with 5 visible rows, focusing a button gives
// a shift of 6 - 5 + 1 = 2. If everything fits, the shift returns to 0.
void Form::scrollRowsToFocus() {
    int height = geometry_.contentBottom - geometry_.contentTop + 1;
    int lastRow = static_cast<int>(fields_.size()) * rowStep;
    if (buttons_.empty()) lastRow -= rowStep;
    if (height <= 0 || lastRow < height) {
        rowShift_ = 0;
        return;
    }
    // The min puts every button on the one shared row after the fields.
    int row = static_cast<int>(std::min(focus_, fields_.size())) * rowStep;
    if (row < rowShift_) rowShift_ = row;
    if (row > rowShift_ + height - 1) rowShift_ = row - height + 1;
    rowShift_ = std::clamp(rowShift_, 0, lastRow - height + 1);
}

// Rebuilds all places from the size, border, items and rowShift_, then refits each field's text.
// It reads rowShift_ but does not change it, so a caller that moves the focus runs
// scrollRowsToFocus() first.
void Form::layout() {
    Geometry g;
    g.cols = cols_;
    g.rows = rows_;
    int inset = border_ ? 2 : 1;
    g.contentLeft = inset;
    g.contentTop = inset;
    g.contentRight = cols_ - 1 - inset;
    g.contentBottom = rows_ - 1 - inset;
    // Cuts a span at the right content edge: with the edge at 37, a width of 30 from column 12
    // becomes 26. A span starting beyond the edge gets width 0.
    auto clip = [&](int col, int width) { return Span{col, std::clamp(g.contentRight - col + 1, 0, width)}; };
    auto screenRow = [&](int relative) -> std::optional<int> {
        int row = g.contentTop + relative - rowShift_;
        if (row < g.contentTop || row > g.contentBottom) return std::nullopt;
        return row;
    };

    int labels = labelWidth();
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        ItemPlace p;
        p.row = screenRow(static_cast<int>(i) * rowStep);
        p.label = clip(g.contentLeft, labels);
        // A negative width is raised to 0 because std::clamp needs its upper bound to be no less
        // than its lower one.
        p.area = clip(g.contentLeft + labels, std::max(fields_[i].options.width, 0));
        g.fields.push_back(p);
    }
    int col = g.contentLeft;
    auto buttonRow = screenRow(static_cast<int>(fields_.size()) * rowStep);
    for (const auto& b : buttons_) {
        int width = cellWidth(text::decodeUtf8(b.label)) + 2 * buttonMargin;
        ItemPlace p;
        p.row = buttonRow;
        p.area = clip(col, width);
        g.buttons.push_back(p);
        // Advances by the full width even when the button was clipped, so later buttons do not
        // slide over it.
        col += width + buttonGap;
    }
    // Stored before the loop below, which takes each field's visible width from geometry_.
    geometry_ = std::move(g);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        fields_[i].view.width = geometry_.fields[i].area.width;
        scrollField(fields_[i]);
    }
}

// Keeps the insertion point visible, with offset as the first character shown. At width 5 with the
// insertion point after "abcdefgh", offset becomes 4, leaving four letters and a free cell. After
// a backspace, the last loop steps back to 3, since "defg" plus that cell still fills 5. At width
// 0, offset simply follows the insertion point.
void Form::scrollField(Field& field) {
    const std::u32string& text = field.edit.text();
    std::size_t cursor = field.edit.cursor();
    std::size_t& offset = field.view.offset;
    int width = field.view.width;
    auto cells = [&](std::size_t from, std::size_t to) {
        int total = 0;
        for (std::size_t i = from; i < to; ++i) total += displayWidth(field.options, text[i]);
        return total;
    };
    if (offset > cursor) offset = cursor;
    // The insertion point needs a cell of its own, so at most width - 1 cells come before it.
    while (offset < cursor && cells(offset, cursor) > width - 1) ++offset;
    // Scroll back while the rest of the text (and the insertion point after it) still fits,
    // so that deleting at the end does not leave the field half empty.
    int tail = cursor == text.size() ? 1 : 0;
    while (offset > 0 && cells(offset - 1, text.size()) + tail <= width) --offset;
}

}  // namespace quillmoor::platform::form
