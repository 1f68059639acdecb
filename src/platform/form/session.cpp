// Taking the controlling terminal over with curses, and giving it back completely.
#include "platform/form/session.hpp"

#include <curses.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/sys/exit.hpp"
#include "platform/sys/fd.hpp"
#include "platform/term/screen_restore.hpp"
#include "platform/term/terminfo.hpp"

namespace quillmoor::platform::form {

namespace {

constexpr Role roles[] = {Role::Background, Role::Border, Role::Title,        Role::Label,
                          Role::Field,      Role::Button, Role::FocusedButton};

// Besides SIGINT and SIGTERM, which the fatal-signal guard covers, the terminal library handles
// these two; its stop handler is not safe to run from a signal, so the stop keeps the handling
// it had before, and both are put back once the terminal is given back.
constexpr int librarySignals[] = {SIGTSTP, SIGWINCH};
constexpr int stopSignal[] = {SIGTSTP};

}  // namespace

sys::Result<std::unique_ptr<Session>> Session::open(const SessionOptions& options) {
    using R = sys::Result<std::unique_ptr<Session>>;
    std::unique_ptr<Session> s(new Session());

    // The line-drawing characters need a UTF-8 locale; the user's own one is preferred.
    s->locale_.emplace();
    if (!s->locale_->utf8()) return R::failure("no UTF-8 character set is available for the terminal");

    sys::Fd opened(::open(options.ttyPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!opened) return R::failure(sys::pathError("open", options.ttyPath, errno));
    const int fd = opened.get();
    s->tty_ = fdopen(fd, "r+");
    if (s->tty_ == nullptr) return R::failure(sys::pathError("open", options.ttyPath, errno));
    opened.release();  // the stream owns it now

    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') return R::failure("terminal type is not set (TERM is empty)");

    termios before{};
    const int modeFd = tcgetattr(fd, &before) == 0 ? fd : -1;
    {
        // Held back until our handlers are in place, so that none of the library's ever runs.
        term::EndingSignalsHeld held;
        term::SavedDispositions stop(stopSignal);
        s->librarySignals_ = std::make_unique<term::SavedDispositions>(librarySignals);
        s->signals_ = std::make_unique<term::FatalSignalGuard>();
        s->screen_ = newterm(term, s->tty_, s->tty_);
        if (s->screen_ == nullptr)
            return R::failure(std::string("terminal type \"") + term + "\" is not known");
        set_term(s->screen_);
        stop.putBack();
        using term::stringCapability;
        const std::string undo =
            term::screenRestoreBytes({options.mouse, stringCapability("rmkx"), stringCapability("sgr0"),
                                      stringCapability("rmcup"), stringCapability("cnorm")});
        if (auto armed = s->signals_->arm({fd, undo, modeFd, before}); !armed)
            return R::failure(armed.error());
    }

    if (!has_colors() || start_color() == ERR)
        return R::failure(std::string("terminal type \"") + term + "\" has no colours");
    bool defaults = use_default_colors() == OK;
    for (Role role : roles) {
        const ColorPair& c = options.theme.of(role);
        FittedColor fg = fitColor(c.fg, COLORS);
        FittedColor bg = fitColor(c.bg, COLORS);
        // Without default colours, white on black is the closest stand-in.
        if (!defaults && fg.index < 0) fg.index = COLOR_WHITE;
        if (!defaults && bg.index < 0) bg.index = COLOR_BLACK;
        init_pair(s->pair(role), static_cast<short>(fg.index), static_cast<short>(bg.index));
        s->bold_[static_cast<std::size_t>(role)] = fg.bright;
    }

    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    set_escdelay(25);
    if (options.mouse) {
        mouseinterval(0);
        mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON2_PRESSED | BUTTON2_RELEASED | BUTTON3_PRESSED |
                      BUTTON3_RELEASED,
                  nullptr);
    }
    return R::success(std::move(s));
}

Session::~Session() { restore(); }

int Session::fd() const { return tty_ != nullptr ? fileno(tty_) : -1; }

void Session::restore() {
    if (screen_ != nullptr) {
        set_term(screen_);
        mousemask(0, nullptr);
        wattrset(stdscr, A_NORMAL);
        wbkgdset(stdscr, ' ');
        werase(stdscr);
        wrefresh(stdscr);
        curs_set(1);
        keypad(stdscr, FALSE);
        endwin();
        delscreen(screen_);
        screen_ = nullptr;
    }
    // Before the descriptor closes: its number may soon name another file.
    if (signals_) signals_->release();
    if (librarySignals_) librarySignals_->putBack();
    if (tty_ != nullptr) {
        std::fclose(tty_);
        tty_ = nullptr;
    }
    if (locale_) locale_->restore();
}

}  // namespace quillmoor::platform::form
