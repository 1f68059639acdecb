// Naming the function keys and mouse reports that curses delivers.
#include "platform/form/curses_keys.hpp"

#include <curses.h>

#include <string_view>

#include "platform/term/terminfo.hpp"

namespace quillmoor::platform::form {

namespace {

// Asks curses which key code it has bound to the capability's sequence, so the screen must be set
// up first. key_defined answers 0 for an unbound sequence and -1 for one that conflicts with
// longer ones; both come back as -1.
int codeOf(const char* capability) {
    const std::string_view sequence = term::stringCapability(capability);
    if (sequence.empty()) return -1;
    int code = key_defined(sequence.data());
    return code > 0 ? code : -1;
}

}  // namespace

Key keyFromCode(int code, const DynamicKeys& dynamic) {
    // Run-time codes cannot be case labels, so they are compared before the switch. An absent one
    // is stored as -1; without the second test a code of -1, the value of curses' ERR, would match
    // it and move by a word.
    if (code == dynamic.altLeft && code != -1) return {KeyName::WordLeft};
    if (code == dynamic.altRight && code != -1) return {KeyName::WordRight};
    switch (code) {
        case KEY_UP:
            return {KeyName::Up};
        case KEY_DOWN:
            return {KeyName::Down};
        case KEY_LEFT:
            return {KeyName::Left};
        case KEY_RIGHT:
            return {KeyName::Right};
        // Terminals send Home and End under several names.
        case KEY_HOME:
        case KEY_FIND:
        case KEY_A1:
            return {KeyName::Home};
        case KEY_END:
        case KEY_SELECT:
        case KEY_C1:
            return {KeyName::End};
        case KEY_BACKSPACE:
            return {KeyName::Backspace};
        case KEY_DC:
            return {KeyName::Delete};
        case KEY_BTAB:
            return {KeyName::BackTab};
        case KEY_ENTER:
            return {KeyName::Enter};
        default:
            return {KeyName::None};
    }
}

// Other function keys give None even if they act without Alt, so Alt with Up does not move the
// focus.
Key altKeyFromCode(int code) {
    switch (code) {
        case KEY_LEFT:
            return {KeyName::WordLeft};
        case KEY_RIGHT:
            return {KeyName::WordRight};
        default:
            return {KeyName::None};
    }
}

// The table is tried in order and the first match wins, so a state with several bits set still
// yields one event.
std::optional<MouseEvent> mouseFromState(unsigned long state, int col, int row) {
    struct Mapping {
        mmask_t mask;
        bool pressed;
        MouseButton button;
    };
    static const Mapping mappings[] = {
        {BUTTON1_PRESSED, true, MouseButton::Left},   {BUTTON1_RELEASED, false, MouseButton::Left},
        {BUTTON2_PRESSED, true, MouseButton::Middle}, {BUTTON2_RELEASED, false, MouseButton::Middle},
        {BUTTON3_PRESSED, true, MouseButton::Right},  {BUTTON3_RELEASED, false, MouseButton::Right},
    };
    for (const auto& m : mappings)
        if (state & m.mask) return MouseEvent{m.pressed, m.button, col, row};
    // Bits outside the table, such as those of a fourth button, come back as a press of Other.
    if (state != 0) return MouseEvent{true, MouseButton::Other, col, row};
    return std::nullopt;
}

DynamicKeys lookUpDynamicKeys() { return DynamicKeys{codeOf("kLFT3"), codeOf("kRIT3")}; }

}  // namespace quillmoor::platform::form
