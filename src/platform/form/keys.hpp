// The keys and mouse events a form understands, and how typed characters map onto them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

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

/// The key for an escape sequence the terminal description did not know, given without its
/// leading Escape ("[1~", "OH", "[1;3D"); None for sequences of no interest. Terminals differ in
/// what they send for Home, End and the arrows, so the common forms are recognised here.
Key keyFromSequence(std::string_view sequence);

/// True once `sequence` (without its Escape) is a whole control sequence: "[" then parameters
/// and a final byte, "[[" and one byte (the Linux console's F1 to F5), or "O" and one byte.
bool sequenceComplete(std::string_view sequence);

/// One read from the terminal while a sequence is being collected.
struct SequenceRead {
    enum class Kind { Nothing, Char, Code } kind = Kind::Nothing;  ///< Nothing: no input waiting
    char32_t value = 0;  ///< the character, or the terminal library's key code
    bool operator==(const SequenceRead&) const = default;
};

/// A collected sequence and the read that ended it without belonging to it.
struct CollectedSequence {
    std::string sequence;
    std::optional<SequenceRead> leftover;  ///< a key of its own, to be handled after the sequence
};

/// Reads on from `start` (without its Escape) until the sequence is complete, nothing more is
/// waiting, or it reaches 16 bytes. A key code or a character outside the printable ASCII range
/// cannot be part of a sequence: it ends it and comes back as the leftover, so no key is lost.
CollectedSequence collectSequence(std::string start, const std::function<SequenceRead()>& next);

/// Mouse buttons; only the left one acts.
enum class MouseButton { Left, Middle, Right, Other };

/// A mouse button going down or up at a cell.
struct MouseEvent {
    bool pressed;  ///< true on press, false on release
    MouseButton button;
    int col;
    int row;
};

}  // namespace quillmoor::platform::form
