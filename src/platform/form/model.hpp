// The form as a value: fields, buttons, focus, layout geometry and the handling of keys and clicks.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/form/edit.hpp"
#include "platform/form/keys.hpp"

namespace quillmoor::platform::form {

class Form;

/// A labelled one-line text field.
struct FieldOptions {
    std::string label;
    int width = 20;       ///< cells on screen; longer text scrolls sideways
    bool masked = false;  ///< show `mask` once per character instead of the text
    char32_t mask = U'*';
    std::string text;  ///< initial text
};

/// A button; `onPress` runs when it is pressed (Enter or a click).
struct ButtonOptions {
    std::string label;
    std::function<void(Form&)> onPress;
};

/// Cells on each side of a button's label; the button is its label plus twice this.
inline constexpr int buttonMargin = 2;

/// One row's worth of cells: [col, col + width).
struct Span {
    int col = 0;
    int width = 0;
    bool contains(int c) const { return c >= col && c < col + width; }
};

/// Where an item sits on screen; `row` is empty when the item is scrolled out of the content area.
struct ItemPlace {
    std::optional<int> row;
    Span label;  ///< fields only
    Span area;   ///< the field's cells, or the button's
};

/// The screen positions of everything, for a terminal of the form's current size.
struct Geometry {
    int cols = 0, rows = 0;
    int contentLeft = 0, contentTop = 0, contentRight = -1, contentBottom = -1;  ///< inclusive
    std::vector<ItemPlace> fields;
    std::vector<ItemPlace> buttons;
};

/// A field's visible part: which characters are shown, from `offset` on.
struct FieldView {
    std::size_t offset = 0;  ///< first character shown
    int width = 0;           ///< cells available
};

/// The form: fields then buttons, in focus order. Pure logic, no terminal.
class Form {
public:
    void addField(FieldOptions options);
    void addButton(ButtonOptions options);

    std::size_t fieldCount() const { return fields_.size(); }
    std::size_t buttonCount() const { return buttons_.size(); }
    /// The text of field `index` in UTF-8.
    std::string fieldText(std::size_t index) const { return fields_.at(index).edit.utf8(); }
    const LineEdit& fieldEdit(std::size_t index) const { return fields_.at(index).edit; }
    const FieldOptions& fieldOptions(std::size_t index) const { return fields_.at(index).options; }
    const FieldView& fieldView(std::size_t index) const { return fields_.at(index).view; }
    const ButtonOptions& buttonOptions(std::size_t index) const { return buttons_.at(index); }

    /// The focused position: 0..fieldCount()-1 are fields, then the buttons.
    std::size_t focus() const { return focus_; }
    void setFocus(std::size_t position);
    /// The focused field, if the focus is on one.
    std::optional<std::size_t> focusedField() const;

    /// Draw a double-line border with `title` on the top edge.
    void setFrame(bool border, std::string title);
    bool border() const { return border_; }
    const std::string& title() const { return title_; }

    /// Ends the event loop; the texts stay readable.
    void close() { closed_ = true; }
    bool closed() const { return closed_; }

    /// Fits the form to a terminal of this size (row scrolling and field widths follow).
    void resize(int cols, int rows);
    const Geometry& geometry() const { return geometry_; }
    /// Width of the label column: the longest label plus one.
    int labelWidth() const;

    void handleKey(const Key& key);
    /// A left press and release on the same cell is a click; everything else changes nothing.
    void handleMouse(const MouseEvent& event);

private:
    struct Field {
        FieldOptions options;
        LineEdit edit;
        FieldView view;
    };
    std::size_t positions() const { return fields_.size() + buttons_.size(); }
    void next();
    void previous();
    void press(std::size_t button);
    void click(int col, int row);
    void editField(Field& field, const Key& key);
    void layout();
    void scrollRowsToFocus();
    void scrollField(Field& field);

    std::vector<Field> fields_;
    std::vector<ButtonOptions> buttons_;
    std::size_t focus_ = 0;
    bool border_ = true;
    std::string title_;
    bool closed_ = false;
    int cols_ = 0, rows_ = 0;
    int rowShift_ = 0;
    Geometry geometry_;
    std::optional<std::pair<int, int>> pressedAt_;
};

/// Cells a character of this field takes on screen (1 for every character of a masked field).
int displayWidth(const FieldOptions& options, char32_t c);

}  // namespace quillmoor::platform::form
