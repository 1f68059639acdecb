// Taking the controlling terminal over for full-screen widgets, and giving it back.
#pragma once

#include <memory>
#include <string>

#include "platform/sys/result.hpp"
#include "platform/term/curses_screen.hpp"

namespace quillmoor::platform::dash {

/// The toolkit's hold on a terminal. While it is held the terminal takes raw input, shows the
/// alternate screen in keypad mode with the cursor hidden and the screen cleared, reports the
/// mouse and has colour output on. shutdown() (or the destructor) undoes all of it, in the
/// reverse order, however the holder is left.
class Terminal {
public:
    /// Takes the terminal at `device` over (the controlling terminal by default), with the
    /// terminal type named by TERM. On failure the terminal is left as it was and the error
    /// text says why ("open /dev/tty: no such device or address").
    static sys::Result<std::unique_ptr<Terminal>> start(const std::string& device = "/dev/tty");

    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    /// Gives the terminal back: cursor shown, attributes reset, screen cleared, keypad and
    /// mouse reporting off, alternate screen left, previous modes restored, device closed.
    /// Later calls do nothing.
    void shutdown();

    /// True between a successful start and the shutdown.
    bool isOpen() const;

private:
    explicit Terminal(std::unique_ptr<term::CursesScreen> screen) : screen_(std::move(screen)) {}
    std::unique_ptr<term::CursesScreen> screen_;
};

}  // namespace quillmoor::platform::dash
