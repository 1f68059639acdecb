// The host chooser: the countdown menu over the saved profile names.
#pragma once

#include "platform/color/color.hpp"
#include "platform/menu/command.hpp"
#include "platform/menu/message.hpp"
#include "platform/menu/run.hpp"
#include "platform/sys/result.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmoor::cmd {

/// A one-slot channel of text. Copies share the one slot; `put` never waits and drops a value
/// when the slot is full, `take` never waits either. Used from one thread at a time.
class NameSlot {
public:
    /// A fresh, empty slot.
    NameSlot() : value_(std::make_shared<std::optional<std::string>>()) {}

    /// Stores `name` if the slot is empty; returns false (and drops `name`) when it is full.
    bool put(std::string name) const {
        if (value_->has_value()) return false;
        *value_ = std::move(name);
        return true;
    }

    /// Empties the slot and returns what it held, or nothing.
    std::optional<std::string> take() const {
        std::optional<std::string> out = std::move(*value_);
        value_->reset();
        return out;
    }

    /// True when the slot holds a name.
    bool full() const { return value_->has_value(); }

private:
    std::shared_ptr<std::optional<std::string>> value_;
};

/// The chooser's whole state, a plain value: `Update` returns a new one.
struct host {
    std::int64_t tic = 60;             ///< seconds left on the countdown, never below 0
    std::string t;                     ///< title line
    std::vector<std::string> choices;  ///< host names, shown in this order
    /// What each row shows in place of its name, one per name; when the sizes differ the names
    /// are shown. The chosen name, never its label, goes to `File`.
    std::vector<std::string> labels;
    std::int64_t choice = 0;           ///< index of the highlighted name (0 for an empty list)
    bool Quitting = false;             ///< closed by a quit key or the countdown
    NameSlot File;                     ///< receives the chosen name
    int width = 0;                     ///< terminal columns from the last size message (0: none yet)
    int height = 0;                    ///< terminal rows from the last size message (0: none yet)
    std::int64_t top = 0;              ///< first name shown when the list is shown in a window
};

/// How the open menu is laid out on a terminal of the model's size. A frame that fits is the
/// whole text; a taller one shows a window of `shown` names from `top` on, each cut to one row,
/// and drops what has no room, from the blank lines to the title and hints.
struct ChooserLayout {
    bool windowed = false;  ///< false: the whole text fits (or the size is not known)
    bool spaced = true;     ///< the blank lines around the list and the countdown are there
    bool cut = false;       ///< title, countdown and hints are cut to one row each
    bool title = true, countdown = true, hints = true;
    bool markers = false;   ///< a line above and below the window tells how many names it hides
    std::size_t shown = 0;  ///< names in the window
    std::int64_t top = 0;   ///< index of the window's first name; the cursor is always inside
};

/// One second has passed.
struct tickMsg {};

/// A styling function: its argument coloured.
using FgStyle = std::function<std::string(std::string_view)>;

/// Starts the countdown.
platform::menu::Cmd Init(const host& m);
/// The new model and the command for a message; quit keys first, the rest to `choicesUpdate`.
/// A size message records the terminal's size; after every message the window is moved so
/// that it holds the cursor.
std::pair<host, platform::menu::Cmd> Update(const host& m, const platform::menu::Msg& msg);
/// The screen text: "leaving program..." once quitting, else `choicesView`.
std::string View(const host& m);

/// The layout of the open menu for the model's size, names and cursor; the window starts at
/// `m.top` moved just as far as needed to hold the cursor and to leave no room unused.
ChooserLayout chooserLayout(const host& m);

/// The first name of a window of `shown` rows over `count` names that holds `choice`, moved
/// from `top` as little as possible: a cursor inside the window keeps its place on the screen.
std::int64_t windowTop(std::int64_t top, std::int64_t choice, std::size_t shown, std::size_t count);

/// A one-second one-shot timer yielding `tickMsg`.
platform::menu::Cmd tick();
/// Cursor keys, choosing and the countdown.
std::pair<host, platform::menu::Cmd> choicesUpdate(const platform::menu::Msg& msg, const host& m);
/// The open menu: title, rows, countdown and hints; on a terminal too small for all of it, the
/// windowed form that `chooserLayout` describes.
std::string choicesView(const host& m);
/// What row `i` shows: its label when there is one for every name, else the name.
const std::string& rowText(const host& m, std::size_t i);

/// One row: "[x] label" highlighted when checked, else "[ ] label".
std::string checkbox(const std::string& label, bool checked);
/// `val` in the foreground palette colour numbered `color` (decimal), fitted to `term()`.
std::string colorFg(std::string_view val, std::string_view color);
/// A styling function for the colour `color`, resolved once against `term()`.
FgStyle makeFgStyle(std::string_view color);

/// The colour capability of standard output, as set at start-up.
platform::color::Capability term();
/// The hint-text style (palette colour 241).
const FgStyle& subtle();
/// The coloured separator " • " (palette colour 236).
const std::string& dot();

/// Computes `term`, `subtle` and `dot` from standard output and TERM/COLORTERM; called once at
/// start-up, before the command line is read.
void setupChooserStyles();
/// The same for a given capability (tests, or a caller that already knows it).
void setupChooserStyles(platform::color::Capability capability);

/// Runs the chooser on the terminal, painting on standard output with failure catching on,
/// until it closes. Success means the menu closed (by a choice, a quit key, the countdown, or a
/// caught failure): look into the model's `File` afterwards. An error means the terminal could
/// not be prepared, standard output is not a terminal, or standard input ended, failed or was
/// not UTF-8; the terminal has then been given back and nothing was printed.
platform::sys::Result<platform::menu::Outcome> runChooser(host model);

}  // namespace quillmoor::cmd
