// Taking the controlling terminal over with curses, and giving it back completely.
#include "platform/form/session.hpp"

#include <curses.h>

#include "platform/color/color.hpp"

namespace quillmoor::platform::form {

namespace {

constexpr Role roles[] = {Role::Background, Role::Border, Role::Title,        Role::Label,
                          Role::Field,      Role::Button, Role::FocusedButton};

}  // namespace

sys::Result<std::unique_ptr<Session>> Session::open(const SessionOptions& options) {
    using R = sys::Result<std::unique_ptr<Session>>;
    term::CursesOptions curses;
    curses.device = options.ttyPath;
    curses.requireUtf8 = true;
    curses.requireColours = true;
    if (options.mouse)
        curses.mouseEvents = BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON2_PRESSED | BUTTON2_RELEASED |
                             BUTTON3_PRESSED | BUTTON3_RELEASED;
    auto opened = term::CursesScreen::open(curses);
    if (!opened) return R::failure(opened.error());
    std::unique_ptr<Session> s(new Session(std::move(opened).value()));

    const bool defaults = s->screen_->defaultColours();
    for (Role role : roles) {
        const ColorPair& c = options.theme.of(role);
        color::FittedColor fg = color::fitToTerminal(c.fg, COLORS);
        color::FittedColor bg = color::fitToTerminal(c.bg, COLORS);
        // Without default colours, white on black is the closest stand-in.
        if (!defaults && fg.index < 0) fg.index = COLOR_WHITE;
        if (!defaults && bg.index < 0) bg.index = COLOR_BLACK;
        init_pair(s->pair(role), static_cast<short>(fg.index), static_cast<short>(bg.index));
        s->bold_[static_cast<std::size_t>(role)] = fg.bright;
    }

    // Return arrives as the carriage return the terminal sends. The keys themselves are read
    // and decoded by the form's own loop, not by the terminal library.
    nonl();
    intrflush(stdscr, FALSE);
    return R::success(std::move(s));
}

int Session::fd() const { return screen_->fd(); }

}  // namespace quillmoor::platform::form
