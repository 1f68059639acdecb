// Raw terminal mode with a hidden cursor, held by a guard that gives both back.
#include "platform/term/raw_mode.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/sys/exit.hpp"
#include "platform/term/fatal_signals.hpp"

namespace quillmoor::platform::term {

namespace {

constexpr char hideCursor[] = "\x1b[?25l";
constexpr char showCursor[] = "\x1b[?25h";

}  // namespace

int firstTerminal(std::initializer_list<int> candidates) {
    for (int fd : candidates)
        if (::isatty(fd) == 1) return fd;
    return -1;
}

termios rawModeOf(termios mode) {
    mode.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    mode.c_cflag |= CS8;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    return mode;  // c_oflag untouched: "\n" still becomes CR LF on output
}

sys::Result<std::unique_ptr<RawModeGuard>> RawModeGuard::acquire(int outputFd,
                                                                 std::initializer_list<int> candidates) {
    using R = sys::Result<std::unique_ptr<RawModeGuard>>;
    int fd = firstTerminal(candidates);
    if (fd < 0) return R::failure("no terminal to read keys from");
    termios saved{};
    if (::tcgetattr(fd, &saved) != 0) return R::failure("terminal mode: " + sys::errorText(errno));
    // Armed before the mode changes, so that no moment of raw mode goes unguarded; a signal
    // before the cursor is hidden only shows it once more.
    auto signals = std::make_unique<FatalSignalGuard>();
    if (auto armed = signals->arm({outputFd, showCursor, fd, saved}); !armed)
        return R::failure(armed.error());
    termios raw = rawModeOf(saved);
    // TCSANOW keeps whatever was typed before the switch; it is read as keys.
    if (::tcsetattr(fd, TCSANOW, &raw) != 0) return R::failure("terminal mode: " + sys::errorText(errno));
    std::unique_ptr<RawModeGuard> guard(new RawModeGuard(fd, outputFd, saved, std::move(signals)));
    sys::writeAll(outputFd, hideCursor);
    return R::success(std::move(guard));
}

RawModeGuard::RawModeGuard(int terminalFd, int outputFd, const termios& saved,
                           std::unique_ptr<FatalSignalGuard> signals)
    : terminalFd_(terminalFd), outputFd_(outputFd), saved_(saved), signals_(std::move(signals)) {}

RawModeGuard::~RawModeGuard() { restore(); }

void RawModeGuard::restore() {
    if (restored_) return;
    restored_ = true;
    sys::writeAll(outputFd_, showCursor);
    // Keys typed for the menu but not read are dropped, so they do not reach the next program.
    ::tcsetattr(terminalFd_, TCSAFLUSH, &saved_);
    // Only now: a signal in the middle of giving the terminal back still finishes the job.
    signals_->release();
}

}  // namespace quillmoor::platform::term
