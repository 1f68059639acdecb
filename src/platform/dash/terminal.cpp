// Taking the controlling terminal over for full-screen widgets, and giving it back.
#include "platform/dash/terminal.hpp"

#include <curses.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "platform/sys/exit.hpp"
#include "platform/term/fatal_signals.hpp"
#include "platform/term/locale.hpp"
#include "platform/term/screen_restore.hpp"
#include "platform/term/terminfo.hpp"
#include "platform/text/quote.hpp"

namespace quillmoor::platform::dash {

namespace {

// Besides SIGINT and SIGTERM, whose handling the fatal-signal guard records and puts back, the
// widget library installs handlers for these when they are at their defaults; they are put back
// as they were so that nothing of it stays behind once the terminal is given back.
constexpr int kLibrarySignals[] = {SIGTSTP, SIGWINCH};
// The library's stop handler is not safe to run from a signal: the stop keeps the handling it
// had before.
constexpr int kStopSignal[] = {SIGTSTP};

}  // namespace

struct Terminal::State {
    std::optional<term::LocaleGuard> locale;
    std::optional<term::SavedDispositions> librarySignals;
    std::unique_ptr<term::FatalSignalGuard> fatalSignals;
    int fd = -1;
    std::FILE* file = nullptr;
    termios savedModes{};
    bool modesSaved = false;
    SCREEN* screen = nullptr;
};

Terminal::Terminal() : state_(std::make_unique<State>()) {}

Terminal::~Terminal() { shutdown(); }

bool Terminal::isOpen() const { return state_->screen != nullptr; }

sys::Result<std::unique_ptr<Terminal>> Terminal::start(const std::string& device) {
    using R = sys::Result<std::unique_ptr<Terminal>>;
    std::unique_ptr<Terminal> terminal(new Terminal());
    State& s = *terminal->state_;

    // Every failure below returns through shutdown(), which undoes exactly the steps taken.
    auto fail = [&](std::string why) {
        terminal->shutdown();
        return R::failure(std::move(why));
    };

    s.locale.emplace();

    // O_NOCTTY: opening a terminal must never make it this process's controlling terminal.
    s.fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (s.fd < 0) return fail(sys::pathError("open", device, errno));
    if (tcgetattr(s.fd, &s.savedModes) != 0) return fail(sys::pathError("tcgetattr", device, errno));
    s.modesSaved = true;
    s.file = fdopen(s.fd, "r+");
    if (s.file == nullptr) return fail(sys::pathError("fdopen", device, errno));

    const char* type = std::getenv("TERM");
    if (type == nullptr || *type == '\0') return fail("no terminal type: TERM is not set");

    {
        // Held back until our handlers are in place, so that none of the library's ever runs.
        term::EndingSignalsHeld held;
        s.librarySignals.emplace(kLibrarySignals);
        term::SavedDispositions stop(kStopSignal);
        s.fatalSignals = std::make_unique<term::FatalSignalGuard>();

        s.screen = newterm(type, s.file, s.file);
        if (s.screen == nullptr) return fail("no terminal description for type " + text::quote(type));
        set_term(s.screen);
        stop.putBack();
        using term::stringCapability;
        const std::string undo =
            term::screenRestoreBytes({true, stringCapability("rmkx"), stringCapability("sgr0"),
                                      stringCapability("rmcup"), stringCapability("cnorm")});
        if (auto armed = s.fatalSignals->arm({s.fd, undo, s.fd, s.savedModes}); !armed)
            return fail(armed.error());
    }

    errno = 0;
    if (raw() == ERR) {
        int error = errno;
        return fail("raw input on " + device + ": " + (error ? sys::errorText(error) : "refused"));
    }
    noecho();
    keypad(stdscr, TRUE);
    // A terminal without an invisible cursor keeps showing it; that is no reason to fail.
    curs_set(0);
    clear();
    refresh();
    mousemask(ALL_MOUSE_EVENTS | REPORT_MOUSE_POSITION, nullptr);
    if (has_colors()) {
        start_color();
        use_default_colors();
    }
    return R::success(std::move(terminal));
}

void Terminal::shutdown() {
    State& s = *state_;
    if (s.screen != nullptr) {
        set_term(s.screen);
        curs_set(1);
        attrset(A_NORMAL);
        clear();
        refresh();
        keypad(stdscr, FALSE);
        mousemask(0, nullptr);
        endwin();
        delscreen(s.screen);
        s.screen = nullptr;
    }
    if (s.modesSaved) {
        // endwin has put back the modes the library saw when it started; the copy taken before
        // the library touched anything is the one that must hold afterwards.
        tcsetattr(s.fd, TCSADRAIN, &s.savedModes);
        s.modesSaved = false;
    }
    // Before the descriptor closes: its number may soon name another file.
    if (s.fatalSignals) {
        s.fatalSignals->release();
        s.fatalSignals.reset();
    }
    if (s.file != nullptr) {
        std::fclose(s.file);
        s.file = nullptr;
        s.fd = -1;
    } else if (s.fd >= 0) {
        ::close(s.fd);
        s.fd = -1;
    }
    if (s.librarySignals) s.librarySignals->putBack();
    if (s.locale) s.locale->restore();
}

}  // namespace quillmoor::platform::dash
