// The keys and mouse events a form understands, and how decoded terminal input maps onto them.
#pragma once

#include <optional>
#include <vector>

#include "platform/term/key_decoder.hpp"

namespace quillmoor::platform::form {

/// What a key does in a form; several terminal keys may name the same action.
enum class KeyName {
    None,  ///< a key the form ignores
    Rune,  ///< a printable character, in Key::rune
    Tab,
    BackTab,
    Enter,
    Escape,
    Interrupt,  ///< Ctrl-C: arrives as a key because the terminal is raw
    Up,
    Down,
    Left,
    Right,
    WordLeft,
    WordRight,
    Home,
    End,
    Backspace,
    Delete,
    KillToEnd,
    ClearLine,
    DeleteWordBefore,
};

/// One key.
struct Key {
    KeyName name = KeyName::None;
    char32_t rune = 0;

    bool operator==(const Key&) const = default;
};

/// The key for a character read from the terminal; `alt` when an Escape came just before it
/// (the way terminals send Alt held with a key). Control characters keep their meaning with Alt.
Key keyFromChar(char32_t c, bool alt);

/// Mouse buttons; only the left one acts.
enum class MouseButton { Left, Middle, Right, Other };

/// A mouse button going down or up at a cell.
struct MouseEvent {
    bool pressed;  ///< true on press, false on release
    MouseButton button;
    int col;
    int row;
};

/// The keys a decoded terminal event stands for in a form: one for a key (none for keys of no
/// interest), the printable characters of a paste (so pasted text is typed, but never moves the
/// focus or closes the form), none for the rest.
std::vector<Key> keysFromEvent(const term::KeyEvent& event);

/// The press or release a mouse report stands for; empty for other events and for motion.
std::optional<MouseEvent> mouseFromEvent(const term::KeyEvent& event);

}  // namespace quillmoor::platform::form
