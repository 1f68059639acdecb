// Taking a terminal over with curses for a full-screen program, and giving it back completely.
#include "platform/term/curses_screen.hpp"

#include <curses.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/sys/exit.hpp"
#include "platform/sys/fd.hpp"
#include "platform/term/screen_restore.hpp"
#include "platform/term/terminfo.hpp"
#include "platform/text/quote.hpp"

namespace quillmoor::platform::term {

namespace {

// Besides the signals the fatal-signal guard covers, the terminal library installs handlers for
// these when they are at their defaults; they are put back as they were so that nothing of it
// stays behind once the terminal is given back.
constexpr int kLibrarySignals[] = {SIGTSTP, SIGWINCH};
// The library's stop handler is not safe to run from a signal: the stop keeps the handling it
// had before. The library is started with the stop ignored, because only a stop it finds at its
// default gets its attention: it then installs its handler and, for as long as each refresh
// writes, sets the stop to ignored, so that a stop sent then (kill -TSTP) is thrown away. Found
// otherwise, the stop is left alone for the life of the process.
constexpr int kStopSignal[] = {SIGTSTP};

std::string typeError(const char* type, const char* what) {
    return "terminal type " + text::quote(type) + " " + what;
}

}  // namespace

sys::Result<std::unique_ptr<CursesScreen>> CursesScreen::open(const CursesOptions& options) {
    using R = sys::Result<std::unique_ptr<CursesScreen>>;
    std::unique_ptr<CursesScreen> s(new CursesScreen());
    // Every failure below returns through restore(), which undoes exactly the steps taken.
    auto fail = [&](std::string why) {
        s->restore();
        return R::failure(std::move(why));
    };

    // Line-drawing characters need a UTF-8 locale; the user's own one is preferred.
    s->locale_.emplace();
    if (options.requireUtf8 && !s->locale_->utf8())
        return fail("no UTF-8 character set is available for the terminal");

    // O_NOCTTY: opening a terminal must never make it this process's controlling terminal.
    sys::Fd opened(::open(options.device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!opened) return fail(sys::pathError("open", options.device, errno));
    if (tcgetattr(opened.get(), &s->savedModes_) != 0)
        return fail(sys::pathError("tcgetattr", options.device, errno));
    s->file_ = fdopen(opened.get(), "r+");
    if (s->file_ == nullptr) return fail(sys::pathError("fdopen", options.device, errno));
    s->fd_ = opened.release();  // the stream owns it now, and restore() closes the stream
    s->modesSaved_ = true;

    const char* type = std::getenv("TERM");
    if (type == nullptr || *type == '\0') return fail("terminal type is not set (TERM is empty)");

    {
        // Held back until our handlers are in place, so that none of the library's ever runs.
        EndingSignalsHeld held;
        s->librarySignals_ = std::make_unique<SavedDispositions>(kLibrarySignals);
        SavedDispositions stop(kStopSignal);
        s->fatalSignals_ = std::make_unique<FatalSignalGuard>();
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGTSTP, &ignore, nullptr);
        s->screen_ = newterm(type, s->file_, s->file_);
        if (s->screen_ == nullptr) return fail(typeError(type, "is not known"));
        set_term(s->screen_);
        stop.putBack();
        const std::string undo =
            screenRestoreBytes({options.mouseEvents != 0, stringCapability("rmkx"), stringCapability("sgr0"),
                                stringCapability("rmcup"), stringCapability("cnorm")});
        if (auto armed = s->fatalSignals_->arm({s->fd_, undo, s->fd_, s->savedModes_}); !armed)
            return fail(armed.error());
    }

    s->colours_ = has_colors() && start_color() == OK;
    if (options.requireColours && !s->colours_) return fail(typeError(type, "has no colours"));
    if (s->colours_) s->defaultColours_ = use_default_colors() == OK;
    // Without cursor addressing nothing can be drawn where it belongs: a blank screen, or text
    // run together on one line, would look like a program that works.
    if (stringCapability("cup").empty()) return fail(typeError(type, "cannot move the cursor"));

    errno = 0;
    if (raw() == ERR) {
        const int error = errno;
        return fail("raw input on " + options.device + ": " + (error ? sys::errorText(error) : "refused"));
    }
    noecho();
    keypad(stdscr, TRUE);
    // A terminal without an invisible cursor keeps showing it; that is no reason to fail.
    if (options.hideCursor) curs_set(0);
    if (options.clearScreen) {
        clear();
        refresh();
    }
    if (options.mouseEvents != 0) mousemask(static_cast<mmask_t>(options.mouseEvents), nullptr);
    return R::success(std::move(s));
}

CursesScreen::~CursesScreen() { restore(); }

void CursesScreen::restore() {
    if (screen_ != nullptr) {
        set_term(screen_);
        // Mouse reporting goes off while the alternate screen is still shown.
        mousemask(0, nullptr);
        wattrset(stdscr, A_NORMAL);
        wbkgdset(stdscr, ' ');
        clear();
        refresh();
        curs_set(1);
        keypad(stdscr, FALSE);
        endwin();
        delscreen(screen_);
        screen_ = nullptr;
    }
    if (modesSaved_) {
        // endwin puts back the modes the library saw when it started; the copy taken before the
        // library touched anything is the one that must hold afterwards.
        tcsetattr(fd_, TCSADRAIN, &savedModes_);
        modesSaved_ = false;
    }
    // Before the descriptor closes: its number may soon name another file.
    if (fatalSignals_) {
        fatalSignals_->release();
        fatalSignals_.reset();
    }
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
        fd_ = -1;
    }
    if (librarySignals_) {
        librarySignals_->putBack();
        librarySignals_.reset();
    }
    if (locale_) locale_->restore();
}

}  // namespace quillmoor::platform::term
