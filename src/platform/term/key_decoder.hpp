// Turning the bytes a terminal sends into keys, pastes and mouse reports, one read at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::platform::term {

/// Keys that are not characters.
enum class KeyCode : std::uint8_t {
    Char,  ///< a character, control characters and a lone Escape (0x1B) included
    Up,
    Down,
    Right,
    Left,
    Home,
    End,
    PageUp,
    PageDown,
    Insert,
    Delete,
    BackTab,  ///< Shift-Tab
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
};

/// A mouse button going down or up at a cell (0-based).
struct MouseReport {
    int button = 0;  ///< 0 left, 1 middle, 2 right, 3 and above: wheel and other buttons
    bool pressed = true;
    bool motion = false;  ///< the pointer moved with the button held
    int col = 0;
    int row = 0;
    bool operator==(const MouseReport&) const = default;
};

/// One thing the terminal sent.
struct KeyEvent {
    enum class Kind : std::uint8_t {
        Key,      ///< a key: `code`, `rune` for characters, and the modifiers
        Paste,    ///< text pasted between the terminal's paste brackets, in `text`; never keys
        Mouse,    ///< a mouse report, in `mouse`
        Ignored,  ///< bytes that name nothing (invalid UTF-8, an unknown sequence), in `text`
    };
    Kind kind = Kind::Key;
    KeyCode code = KeyCode::Char;
    char32_t rune = 0;
    bool alt = false;  ///< Escape came in front of the key, or the sequence said Alt (or Meta)
    bool ctrl = false;
    bool shift = false;
    std::string text;
    MouseReport mouse;

    bool operator==(const KeyEvent&) const = default;

    /// The key for character `c` (with Alt when `alt`).
    static KeyEvent character(char32_t c, bool alt = false);
    /// The key `code` without modifiers.
    static KeyEvent named(KeyCode code);
};

/// Decodes a stream of terminal input. Bytes come in reads, each with the time it arrived; an
/// Escape with nothing after it yet, or a sequence cut short at the end of a read, waits for the
/// next read or for `timePassed` after the escape wait. Text between the paste brackets
/// (ESC [200~ ... ESC [201~) is one Paste event however many reads it spans. Bytes that name
/// nothing become Ignored events; the decoder never fails.
class KeyDecoder {
public:
    using Clock = std::chrono::steady_clock;

    /// The usual wait after a lone Escape before it counts as the Escape key.
    static constexpr std::chrono::milliseconds defaultEscapeWait{25};
    /// Pasted text beyond this many bytes is dropped (the paste still ends at its bracket).
    static constexpr std::size_t maxPasteBytes = 1 << 20;

    explicit KeyDecoder(std::chrono::milliseconds escapeWait = defaultEscapeWait);

    /// Decodes the bytes of one read that arrived at `now`.
    std::vector<KeyEvent> feed(std::string_view bytes, Clock::time_point now);

    /// Resolves a waiting Escape or cut sequence once the escape wait since the last read has
    /// passed at `now`; nothing before.
    std::vector<KeyEvent> timePassed(Clock::time_point now);

    /// Resolves a waiting Escape or cut sequence at once, as if the escape wait had passed. An
    /// open paste stays open: its end is always a bracket.
    std::vector<KeyEvent> flush();

    /// When `timePassed` will have something to resolve; nothing when no bytes are waiting
    /// (or only an open paste is).
    std::optional<Clock::time_point> deadline() const;

    /// The milliseconds a poll at `now` may wait before `tick` or, sooner, the deadline: never
    /// less than one, so that a loop polling on it cannot spin, and a millisecond past the time,
    /// so that it wakes with the time passed rather than a little before it.
    int pollTimeout(Clock::time_point tick, Clock::time_point now) const;

private:
    void decode(std::vector<KeyEvent>& out, bool atEnd);
    void pasteBytes(std::vector<KeyEvent>& out);

    std::chrono::milliseconds escapeWait_;
    std::string pending_;
    Clock::time_point lastRead_{};
    bool skipping_ = false;  // inside a sequence too long to be a key
    bool inPaste_ = false;
    std::string paste_;
};

}  // namespace quillmoor::platform::term
