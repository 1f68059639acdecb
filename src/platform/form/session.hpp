// Taking the controlling terminal over with curses, and giving it back completely.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/form/theme.hpp"
#include "platform/sys/result.hpp"
#include "platform/term/curses_screen.hpp"

namespace quillmoor::platform::form {

/// How to open the terminal.
struct SessionOptions {
    std::string ttyPath = "/dev/tty";  ///< the controlling terminal, whatever stdin and stdout are
    Theme theme;
    bool mouse = true;
};

/// The terminal while a form holds it: UTF-8 locale, alternate screen, raw input, keypad, mouse
/// reporting and the colour pairs of the theme. The destructor gives everything back. While it
/// is held, a signal that ends the process gives the terminal back first.
class Session {
public:
    /// Takes the terminal over, or says why it cannot.
    static sys::Result<std::unique_ptr<Session>> open(const SessionOptions& options);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    /// Gives the terminal back as term::CursesScreen::restore does. Safe to call more than once.
    void restore() { screen_->restore(); }

    /// The terminal's descriptor, which the form reads its keys from.
    int fd() const;

    /// The colour pair number of a role, and whether it wants bold for a bright foreground.
    short pair(Role role) const { return static_cast<short>(static_cast<int>(role) + 1); }
    bool bold(Role role) const { return bold_[static_cast<std::size_t>(role)]; }

private:
    explicit Session(std::unique_ptr<term::CursesScreen> screen) : screen_(std::move(screen)) {}
    std::unique_ptr<term::CursesScreen> screen_;
    std::array<bool, roleCount> bold_{};
};

}  // namespace quillmoor::platform::form
