// Taking a terminal over with curses for a full-screen program, and giving it back completely.
#pragma once

#include <termios.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/sys/result.hpp"
#include "platform/term/fatal_signals.hpp"
#include "platform/term/locale.hpp"

struct screen;

namespace quillmoor::platform::term {

/// What a full-screen program asks of the terminal it takes over.
struct CursesOptions {
    std::string device = "/dev/tty";  ///< the controlling terminal, whatever stdin and stdout are
    bool requireUtf8 = false;         ///< refuse when no UTF-8 locale can be had
    bool requireColours = false;      ///< refuse a terminal type without colours
    unsigned long mouseEvents = 0;    ///< the curses mouse mask to report (0: no mouse)
    bool hideCursor = false;
    bool clearScreen = false;  ///< clear and show the empty screen at once
};

/// The terminal while a full-screen program holds it: a UTF-8 locale where one can be had, the
/// alternate screen, raw input without echo, keypad mode, mouse reporting as asked and colours
/// where the terminal has them. While it is held, a signal that ends the process gives the
/// terminal back first. restore() (also run by the destructor) undoes everything.
class CursesScreen {
public:
    /// Takes the terminal over, or says why it cannot, leaving everything as it was. Refused: a
    /// device that cannot be opened or is no terminal, TERM unset or empty, a terminal type
    /// without a description or without cursor addressing, and what `options` requires.
    static sys::Result<std::unique_ptr<CursesScreen>> open(const CursesOptions& options);

    ~CursesScreen();
    CursesScreen(const CursesScreen&) = delete;
    CursesScreen& operator=(const CursesScreen&) = delete;

    /// Shows the cursor, resets attributes, clears the screen, switches keypad and mouse
    /// reporting off, leaves the alternate screen, restores the terminal's previous modes,
    /// frees curses, closes the device, and puts back the signal handling the terminal library
    /// replaced and the previous locale. Later calls do nothing.
    void restore();

    /// True between a successful open and the restore.
    bool isOpen() const { return screen_ != nullptr; }

    /// True when the terminal has colours and curses started them.
    bool colours() const { return colours_; }

    /// True when colour pairs may use -1 for the terminal's own default colours.
    bool defaultColours() const { return defaultColours_; }

    /// The terminal's descriptor while it is held (for a caller that reads its bytes itself);
    /// -1 after the restore.
    int fd() const { return screen_ != nullptr ? fd_ : -1; }

private:
    CursesScreen() = default;

    std::optional<LocaleGuard> locale_;
    int fd_ = -1;  // file_'s descriptor; the stream owns it
    std::FILE* file_ = nullptr;
    termios savedModes_{};
    bool modesSaved_ = false;
    ::screen* screen_ = nullptr;
    // Made before the terminal library installs its handlers, so they record what was there.
    std::unique_ptr<SavedDispositions> librarySignals_;
    std::unique_ptr<FatalSignalGuard> fatalSignals_;
    bool colours_ = false;
    bool defaultColours_ = false;
};

}  // namespace quillmoor::platform::term
