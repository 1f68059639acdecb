// Taking the controlling terminal over for full-screen widgets, and giving it back.
#include "platform/dash/terminal.hpp"

#include <curses.h>

namespace quillmoor::platform::dash {

// Opens a curses screen set up for full-screen widgets and hands it to a Terminal, which owns it
// until it is destroyed. Both shutdown() and the destructor go through the screen's restore().
Terminal::~Terminal() { shutdown(); }

bool Terminal::isOpen() const { return screen_->isOpen(); }

sys::Result<std::unique_ptr<Terminal>> Terminal::start(const std::string& device) {
    using R = sys::Result<std::unique_ptr<Terminal>>;
    term::CursesOptions options;
    options.device = device;
    options.mouseEvents = ALL_MOUSE_EVENTS | REPORT_MOUSE_POSITION;
    options.hideCursor = true;
    options.clearScreen = true;
    auto opened = term::CursesScreen::open(options);
    if (!opened) return R::failure(opened.error());
    // The constructor is private, so std::make_unique could not call it.
    return R::success(std::unique_ptr<Terminal>(new Terminal(std::move(opened).value())));
}

void Terminal::shutdown() { screen_->restore(); }

}  // namespace quillmoor::platform::dash
