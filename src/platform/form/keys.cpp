// The keys and mouse events a form understands, and how decoded terminal input maps onto them.
#include "platform/form/keys.hpp"

#include "platform/form/edit.hpp"
#include "platform/text/utf8.hpp"

namespace quillmoor::platform::form {

namespace {

// Maps a lowercase letter to its control character by its place in the alphabet: 'a' gives 1, 'c'
// gives 3, 'w' gives 23. Other input falls outside that scheme.
constexpr char32_t ctrl(char letter) { return static_cast<char32_t>(letter - 'a' + 1); }

}  // namespace

// Controls are matched before `alt` is looked at, so Alt with Tab is still Tab. Tab and the two
// Enter characters are themselves control codes (9, 13 and 10) and are settled in the switch.
Key keyFromChar(char32_t c, bool alt) {
    switch (c) {
        case U'\t':
            return {KeyName::Tab};
        case U'\r':
        case U'\n':
            return {KeyName::Enter};
        case 0x1B:
            return {KeyName::Escape};
        case 0x7F:
            return {KeyName::Backspace};
        default:
            break;
    }
    if (c == ctrl('c')) return {KeyName::Interrupt};
    if (c == ctrl('h')) return {KeyName::Backspace};
    if (c == ctrl('a')) return {KeyName::Home};
    if (c == ctrl('e')) return {KeyName::End};
    if (c == ctrl('k')) return {KeyName::KillToEnd};
    if (c == ctrl('u')) return {KeyName::ClearLine};
    if (c == ctrl('w')) return {KeyName::DeleteWordBefore};
    // Has to come after the control tests: isPrintable rejects those characters too, so placed
    // earlier it would turn Ctrl-C into None.
    if (!isPrintable(c)) return {KeyName::None};
    if (alt) {
        // Alt with these four letters moves instead of typing, as in line editors.
        switch (c) {
            case U'a':
                return {KeyName::Home};
            case U'b':
                return {KeyName::WordLeft};
            case U'e':
                return {KeyName::End};
            case U'f':
                return {KeyName::WordRight};
            default:
                break;
        }
    }
    // Alt with any other printable character types it as if Alt were not held; the letters above
    // match in lowercase only, so Alt with A types A.
    return {KeyName::Rune, c};
}

std::vector<Key> keysFromEvent(const term::KeyEvent& event) {
    using term::KeyCode;
    using Kind = term::KeyEvent::Kind;
    // Pasted text bypasses keyFromChar, so its control characters are dropped instead of acting:
    // "a", Tab, "b", Return gives just the runes a and b.
    if (event.kind == Kind::Paste) {
        std::vector<Key> typed;
        for (char32_t c : text::decodeUtf8(event.text))
            if (isPrintable(c)) typed.push_back({KeyName::Rune, c});
        return typed;
    }
    if (event.kind != Kind::Key) return {};
    // Characters return here, before the modifier checks below, so event.ctrl and event.shift have
    // no say in them. None is filtered out, which spares callers an ignored key.
    if (event.code == KeyCode::Char) {
        const Key key = keyFromChar(event.rune, event.alt);
        return key.name == KeyName::None ? std::vector<Key>{} : std::vector<Key>{key};
    }
    // Alt with Left or Right, by Escape in front or by the sequence's modifier, moves by words;
    // other modified keys mean nothing here.
    if (event.ctrl || event.shift) return {};
    if (event.alt) {
        if (event.code == KeyCode::Left) return {{KeyName::WordLeft}};
        if (event.code == KeyCode::Right) return {{KeyName::WordRight}};
        return {};
    }
    switch (event.code) {
        case KeyCode::Up:
            return {{KeyName::Up}};
        case KeyCode::Down:
            return {{KeyName::Down}};
        case KeyCode::Left:
            return {{KeyName::Left}};
        case KeyCode::Right:
            return {{KeyName::Right}};
        case KeyCode::Home:
            return {{KeyName::Home}};
        case KeyCode::End:
            return {{KeyName::End}};
        case KeyCode::Delete:
            return {{KeyName::Delete}};
        case KeyCode::BackTab:
            return {{KeyName::BackTab}};
        default:
            return {};
    }
}

// Coordinates are passed on unchanged. Button numbers other than 0, 1 and 2 stay Other, which the
// form's mouse handling ignores.
std::optional<MouseEvent> mouseFromEvent(const term::KeyEvent& event) {
    if (event.kind != term::KeyEvent::Kind::Mouse || event.mouse.motion) return std::nullopt;
    const term::MouseReport& m = event.mouse;
    MouseButton button = MouseButton::Other;
    if (m.button == 0) button = MouseButton::Left;
    if (m.button == 1) button = MouseButton::Middle;
    if (m.button == 2) button = MouseButton::Right;
    return MouseEvent{m.pressed, button, m.col, m.row};
}

}  // namespace quillmoor::platform::form
