/*
 * Drives a Form with synthetic keys and mouse events, with no terminal, and checks focus, text,
 * layout, scrolling and closing. Tests build a Fixture, whose constructor adds the items and then
 * gives the form a size, so positions follow from the terminal size passed in. Focus positions run
 * through the four fields (0 to 3) and then the two buttons (4 and 5). Input goes in through
 * handleKey, handleMouse, setFocus and resize, and results are read back from the form's getters
 * and from the list of pressed labels that the button callbacks fill.
 */
#include "platform/form/model.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <vector>

namespace quillmoor::platform::form {
namespace {

// Four fields (the last one masked) and two buttons that record their presses and close.
struct Fixture {
    Form form;
    std::vector<std::string> pressed;

    explicit Fixture(int cols = 80, int rows = 24) {
        form.setFrame(true, "title");
        form.addField({"first", 63, false, U'*', ""});
        form.addField({"secondLabel", 63, false, U'*', ""});
        form.addField({"third", 63, false, U'*', ""});
        form.addField({"fourth", 63, true, U'*', ""});
        for (const char* label : {"Save", "Quit"}) {
            // The callback keeps `this`, so a Fixture has to stay where it was built: a copy's
            // buttons would still record into the original's `pressed`. The label pointer can be
            // captured as it is because it points to a string literal.
            form.addButton({label, [this, label](Form& f) {
                                pressed.push_back(label);
                                f.close();
                            }});
        }
        // Comes after the items so that the geometry is worked out for the full set at the size
        // the test asked for.
        form.resize(cols, rows);
    }
    // Borrows LineEdit to split the UTF-8 into characters, then sends one Rune key for each, so
    // the text lands wherever the focus is, just as typed keys would.
    void type(const std::string& utf8) {
        LineEdit decoded(utf8);
        for (char32_t c : decoded.text()) form.handleKey({KeyName::Rune, c});
    }
    // Both halves are needed on the same cell, since neither a press nor a release is a click by
    // itself.
    void click(int col, int row) {
        form.handleMouse({true, MouseButton::Left, col, row});
        form.handleMouse({false, MouseButton::Left, col, row});
    }
};

// One row of the focus table: the keys are sent with the focus at `start`, and the remaining
// members are the state expected afterwards.
struct FocusCase {
    const char* name;
    std::size_t start;
    std::vector<KeyName> keys;
    std::size_t focus;
    bool closed;
    std::vector<std::string> pressed;
};

TEST(FormFocus, KeysMoveFocusAndClose) {
    using K = KeyName;
    // With six positions, Tab from 5 wraps to 0 and back-tab from 0 wraps to 5. Two Enters from
    // position 3 first move to 4 and then press "Save", whose callback closes the form. Interrupt
    // also closes it but leaves `pressed` empty, which is how the table tells the two apart.
    const FocusCase cases[] = {
        {"starts on the first field", 0, {}, 0, false, {}},
        {"tab goes on", 0, {K::Tab}, 1, false, {}},
        {"tab from the last button wraps", 5, {K::Tab}, 0, false, {}},
        {"six tabs come round", 0, {K::Tab, K::Tab, K::Tab, K::Tab, K::Tab, K::Tab}, 0, false, {}},
        {"back-tab from the first wraps to the last button", 0, {K::BackTab}, 5, false, {}},
        {"back-tab goes back", 3, {K::BackTab}, 2, false, {}},
        {"enter in a field goes on", 0, {K::Enter}, 1, false, {}},
        {"enter in the last field goes to the first button", 3, {K::Enter}, 4, false, {}},
        {"enter twice from the last field presses it", 3, {K::Enter, K::Enter}, 4, true, {"Save"}},
        {"enter on the second button presses it", 5, {K::Enter}, 5, true, {"Quit"}},
        {"escape from a field", 2, {K::Escape}, 0, false, {}},
        {"escape from a button", 5, {K::Escape}, 0, false, {}},
        {"interrupt in a field closes without a press", 1, {K::Interrupt}, 1, true, {}},
        {"interrupt on a button closes without a press", 4, {K::Interrupt}, 4, true, {}},
        {"up and down do nothing", 1, {K::Up, K::Down}, 1, false, {}},
        {"editing keys on a button do nothing",
         4,
         {K::Left, K::Home, K::Backspace, K::ClearLine},
         4,
         false,
         {}},
    };
    for (const auto& c : cases) {
        // A new form for each case, because a closed form has no way to reopen and recorded
        // presses would pile up.
        Fixture fx;
        fx.form.setFocus(c.start);
        for (KeyName k : c.keys) fx.form.handleKey({k});
        EXPECT_EQ(fx.form.focus(), c.focus) << c.name;
        EXPECT_EQ(fx.form.closed(), c.closed) << c.name;
        EXPECT_EQ(fx.pressed, c.pressed) << c.name;
    }
}

TEST(FormFocus, TypingGoesToTheFocusedFieldOnly) {
    Fixture fx;
    fx.type("ab");
    fx.form.handleKey({KeyName::Tab});
    fx.type("c d");
    fx.form.setFocus(3);
    fx.type("s3cr\"t");
    fx.form.setFocus(4);
    fx.type("x");  // a button takes no text
    EXPECT_EQ(fx.form.fieldText(0), "ab");
    EXPECT_EQ(fx.form.fieldText(1), "c d");
    EXPECT_EQ(fx.form.fieldText(2), "");
    EXPECT_EQ(fx.form.fieldText(3), "s3cr\"t");  // masked on screen, not in the text
}

TEST(FormFocus, EditingKeysReachTheField) {
    Fixture fx;
    fx.type("one two");
    // Moves from the end of "one two" to just before "two", so the kill leaves "one " with its
    // space.
    fx.form.handleKey({KeyName::WordLeft});
    fx.form.handleKey({KeyName::KillToEnd});
    EXPECT_EQ(fx.form.fieldText(0), "one ");
    // Has to remove "one " whole, trailing space included: the single Delete further down takes
    // only the "x", and the field must then be empty.
    fx.form.handleKey({KeyName::DeleteWordBefore});
    fx.type("x");
    fx.form.handleKey({KeyName::Home});
    fx.form.handleKey({KeyName::Delete});
    EXPECT_EQ(fx.form.fieldText(0), "");
    fx.type("abc");
    fx.form.handleKey({KeyName::ClearLine});
    EXPECT_EQ(fx.form.fieldText(0), "");
}

// In 80 by 24 the content spans columns 2..77 and rows 2..21. Labels take 12 columns, so fields
// start at 2 + 12 = 14 and their 63 cells end at 76. Items sit on every second row. "Save" is 4 +
// 2 * 2 = 8 cells wide, columns 2..9, and a one-column gap puts "Quit" at 11.
TEST(FormGeometry, FullSizeLayout) {
    Fixture fx;
    const Geometry& g = fx.form.geometry();
    EXPECT_EQ(fx.form.labelWidth(), 12);  // "secondLabel" plus one
    EXPECT_EQ(g.contentLeft, 2);
    EXPECT_EQ(g.contentTop, 2);
    EXPECT_EQ(g.contentRight, 77);
    EXPECT_EQ(g.contentBottom, 21);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g.fields[i].row, 2 + 2 * i);
        EXPECT_EQ(g.fields[i].label.col, 2);
        EXPECT_EQ(g.fields[i].label.width, 12);
        EXPECT_EQ(g.fields[i].area.col, 14);
        EXPECT_EQ(g.fields[i].area.width, 63);
    }
    EXPECT_EQ(g.buttons[0].row, 10);
    EXPECT_EQ(g.buttons[0].area.col, 2);
    EXPECT_EQ(g.buttons[0].area.width, 8);
    EXPECT_EQ(g.buttons[1].area.col, 11);
    EXPECT_EQ(g.buttons[1].area.width, 8);
}

TEST(FormGeometry, FieldsStopAtTheContentEdge) {
    Fixture fx(50, 24);
    EXPECT_EQ(fx.form.geometry().fields[0].area.width, 34);  // columns 14..47
    // The content now ends at column 7, while fields start at 14 and the second button at 11.
    // Widths must stop at 0 and not go negative.
    Fixture tiny(10, 24);
    EXPECT_EQ(tiny.form.geometry().fields[0].area.width, 0);
    EXPECT_EQ(tiny.form.geometry().buttons[1].area.width, 0);
}

TEST(FormGeometry, ShortTerminalShiftsRowsToKeepFocusVisible) {
    Fixture fx(80, 10);  // content rows 2..7: six rows for nine
    const Geometry& g0 = fx.form.geometry();
    EXPECT_EQ(g0.fields[0].row, 2);
    EXPECT_FALSE(g0.buttons[0].row);
    fx.form.setFocus(4);
    // geometry() returns a reference to the form's one Geometry, so g0 and g1 name the same object
    // and the g0 checks have to come before setFocus. The buttons are the ninth content row, so
    // six visible rows need a shift of 3: the last field moves from row 8 to 5, and the first
    // leaves the content area.
    const Geometry& g1 = fx.form.geometry();
    EXPECT_EQ(g1.buttons[0].row, 7);
    EXPECT_FALSE(g1.fields[0].row);
    EXPECT_EQ(g1.fields[3].row, 5);
    fx.form.handleKey({KeyName::Escape});
    EXPECT_EQ(fx.form.geometry().fields[0].row, 2);
    // Growing the terminal brings every row back.
    fx.form.setFocus(5);
    fx.form.resize(80, 24);
    EXPECT_EQ(fx.form.geometry().fields[0].row, 2);
    EXPECT_EQ(fx.form.geometry().buttons[0].row, 10);
}

TEST(FormGeometry, LongTextScrollsSoTheInsertionPointStaysVisible) {
    Fixture fx(29, 24);  // field columns 14..26: 13 cells
    // Stops the test if the width is off, since the offsets below are worked out from it: 20
    // characters less the 12 that fit before the insertion point gives 8.
    ASSERT_EQ(fx.form.fieldView(0).width, 13);
    fx.type("abcdefghijklmnopqrst");             // 20 characters
    EXPECT_EQ(fx.form.fieldView(0).offset, 8u);  // 12 characters and the insertion point
    fx.form.handleKey({KeyName::Home});
    EXPECT_EQ(fx.form.fieldView(0).offset, 0u);
    fx.form.handleKey({KeyName::End});
    EXPECT_EQ(fx.form.fieldView(0).offset, 8u);
    fx.form.handleKey({KeyName::ClearLine});
    EXPECT_EQ(fx.form.fieldView(0).offset, 0u);
}

TEST(FormGeometry, WideCharactersScrollByCells) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    Fixture fx(29, 24);
    fx.type("日本語日本語日本");  // 8 characters, 16 cells
    // 12 cells before the insertion point hold 6 wide characters.
    EXPECT_EQ(fx.form.fieldView(0).offset, 2u);
    // The locale belongs to the whole process, so "C", the one a program starts with, is put back
    // for later tests. The offset check is an EXPECT, so this line runs even if that fails.
    std::setlocale(LC_CTYPE, "C");
}

// `cursorOfSecond` is checked for clicks elsewhere too, to show that they leave the second field's
// insertion point alone.
struct ClickCase {
    const char* name;
    int col, row;
    std::size_t focus;
    std::size_t cursorOfSecond;
    bool closed;
};

TEST(FormMouse, ClicksOnFieldsAndButtons) {
    const ClickCase cases[] = {
        {"label gives focus, insertion point stays", 3, 4, 1, 1, false},
        {"field cell moves the insertion point there", 14, 4, 1, 0, false},
        {"third character", 16, 4, 1, 2, false},
        {"beyond the text goes to the end", 40, 4, 1, 4, false},
        {"empty row between items changes nothing", 3, 3, 0, 1, false},
        {"right of the field changes nothing", 78, 4, 0, 1, false},
        {"border changes nothing", 0, 4, 0, 1, false},
        {"first button focuses and closes", 2, 10, 4, 1, true},
        {"second button's last cell", 18, 10, 5, 1, true},
        {"gap between buttons changes nothing", 10, 10, 0, 1, false},
    };
    for (const auto& c : cases) {
        Fixture fx;
        // Leaves "abcd" in the second field with its insertion point at 1, and the focus on the
        // first. A case expecting focus 0 and cursor 1 therefore says the click did nothing. That
        // field is on row 4 with text from column 14, so column 16 means character 2 and column 40
        // is cut to the end, 4.
        fx.form.setFocus(1);
        fx.type("abcd");
        fx.form.handleKey({KeyName::Home});
        fx.form.handleKey({KeyName::Right});
        fx.form.setFocus(0);
        fx.click(c.col, c.row);
        EXPECT_EQ(fx.form.focus(), c.focus) << c.name;
        EXPECT_EQ(fx.form.fieldEdit(1).cursor(), c.cursorOfSecond) << c.name;
        EXPECT_EQ(fx.form.closed(), c.closed) << c.name;
    }
}

TEST(FormMouse, OnlyALeftPressAndReleaseInOnePlaceClicks) {
    Fixture fx;
    fx.form.handleMouse({true, MouseButton::Left, 2, 10});
    fx.form.handleMouse({false, MouseButton::Left, 12, 10});  // dragged to the other button
    EXPECT_FALSE(fx.form.closed());
    // This is the cell of the earlier press, so it also proves that the release elsewhere made the
    // form forget that press.
    fx.form.handleMouse({false, MouseButton::Left, 2, 10});  // release without a press
    EXPECT_FALSE(fx.form.closed());
    fx.form.handleMouse({true, MouseButton::Right, 2, 10});
    fx.form.handleMouse({false, MouseButton::Right, 2, 10});
    EXPECT_FALSE(fx.form.closed());
    EXPECT_EQ(fx.form.focus(), 0u);
}

TEST(FormMouse, ClickInAScrolledFieldCountsFromTheFirstShownCharacter) {
    Fixture fx(29, 24);
    fx.type("abcdefghijklmnopqrst");  // shows "ijklmnopqrst" from column 14
    // The offset is 8 and column 15 is the second cell, so the insertion point goes to 8 + 1 = 9.
    fx.click(15, 2);
    EXPECT_EQ(fx.form.fieldEdit(0).cursor(), 9u);
}

}  // namespace
}  // namespace quillmoor::platform::form
