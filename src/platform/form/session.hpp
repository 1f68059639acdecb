// Taking the controlling terminal over with curses, and giving it back completely.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/form/theme.hpp"
#include "platform/sys/result.hpp"
#include "platform/term/fatal_signals.hpp"
#include "platform/term/locale.hpp"

struct screen;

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
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    /// Shows the cursor, resets attributes, clears the screen, leaves the alternate screen,
    /// switches keypad and mouse reporting off, restores the terminal's modes, frees curses,
    /// closes the terminal, puts back the signal handling the terminal library replaced and the
    /// previous locale. Safe to call more than once.
    void restore();

    /// The terminal's descriptor, which the form reads its keys from.
    int fd() const;

    /// The colour pair number of a role, and whether it wants bold for a bright foreground.
    short pair(Role role) const { return static_cast<short>(static_cast<int>(role) + 1); }
    bool bold(Role role) const { return bold_[static_cast<std::size_t>(role)]; }

private:
    Session() = default;
    std::optional<term::LocaleGuard> locale_;
    std::FILE* tty_ = nullptr;
    ::screen* screen_ = nullptr;
    // Made before the terminal library installs its handlers, so they record what was there.
    std::unique_ptr<term::FatalSignalGuard> signals_;
    std::unique_ptr<term::SavedDispositions> librarySignals_;
    std::array<bool, roleCount> bold_{};
};

}  // namespace quillmoor::platform::form
