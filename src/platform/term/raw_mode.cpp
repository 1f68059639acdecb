// Raw terminal mode with a hidden cursor, held by a guard that gives both back.
#include "platform/term/raw_mode.hpp"

#include "platform/sys/exit.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace quillmoor::platform::term {

namespace {

constexpr char hideCursor[] = "\x1b[?25l";
constexpr char showCursor[] = "\x1b[?25h";

// A fatal signal while the terminal is raw would leave the user's shell unusable, so the
// handler puts the mode back with async-signal-safe calls only and lets the signal go on.
constexpr int fatalSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr std::size_t fatalSignalCount = sizeof fatalSignals / sizeof fatalSignals[0];

struct SignalRestore {
    volatile sig_atomic_t armed = 0;
    int terminalFd = -1;
    int outputFd = -1;
    termios saved{};
    struct sigaction previous[fatalSignalCount];
};
SignalRestore signalRestore;

void onFatalSignal(int sig) {
    if (signalRestore.armed) {
        signalRestore.armed = 0;
        ssize_t ignored = ::write(signalRestore.outputFd, showCursor, sizeof showCursor - 1);
        (void)ignored;
        ::tcsetattr(signalRestore.terminalFd, TCSANOW, &signalRestore.saved);
    }
    for (std::size_t i = 0; i < fatalSignalCount; ++i)
        if (fatalSignals[i] == sig) ::sigaction(sig, &signalRestore.previous[i], nullptr);
    ::raise(sig);
}

void armSignals(int terminalFd, int outputFd, const termios& saved) {
    signalRestore.terminalFd = terminalFd;
    signalRestore.outputFd = outputFd;
    signalRestore.saved = saved;
    struct sigaction action{};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (std::size_t i = 0; i < fatalSignalCount; ++i)
        ::sigaction(fatalSignals[i], &action, &signalRestore.previous[i]);
    signalRestore.armed = 1;
}

void disarmSignals() {
    signalRestore.armed = 0;
    for (std::size_t i = 0; i < fatalSignalCount; ++i)
        ::sigaction(fatalSignals[i], &signalRestore.previous[i], nullptr);
}

}  // namespace

int firstTerminal(std::initializer_list<int> candidates) {
    for (int fd : candidates)
        if (::isatty(fd) == 1) return fd;
    return -1;
}

termios rawModeOf(termios mode) {
    mode.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    mode.c_cflag |= CS8;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    return mode;  // c_oflag untouched: "\n" still becomes CR LF on output
}

sys::Result<std::unique_ptr<RawModeGuard>> RawModeGuard::acquire(int outputFd, std::initializer_list<int> candidates) {
    using R = sys::Result<std::unique_ptr<RawModeGuard>>;
    int fd = firstTerminal(candidates);
    if (fd < 0) return R::failure("no terminal to read keys from");
    termios saved{};
    if (::tcgetattr(fd, &saved) != 0) return R::failure("terminal mode: " + sys::errorText(errno));
    termios raw = rawModeOf(saved);
    // TCSANOW keeps whatever was typed before the switch; it is read as keys.
    if (::tcsetattr(fd, TCSANOW, &raw) != 0) return R::failure("terminal mode: " + sys::errorText(errno));
    std::unique_ptr<RawModeGuard> guard(new RawModeGuard(fd, outputFd, saved));
    armSignals(fd, outputFd, saved);
    sys::writeAll(outputFd, hideCursor);
    return R::success(std::move(guard));
}

RawModeGuard::RawModeGuard(int terminalFd, int outputFd, const termios& saved)
    : terminalFd_(terminalFd), outputFd_(outputFd), saved_(saved) {}

RawModeGuard::~RawModeGuard() { restore(); }

void RawModeGuard::restore() {
    if (restored_) return;
    restored_ = true;
    disarmSignals();
    sys::writeAll(outputFd_, showCursor);
    // Keys typed for the menu but not read are dropped, so they do not reach the next program.
    ::tcsetattr(terminalFd_, TCSAFLUSH, &saved_);
}

}  // namespace quillmoor::platform::term
