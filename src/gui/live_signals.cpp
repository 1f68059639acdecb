// The live view's signal self-pipe: window-size changes, stop requests and continuing after a
// stop become bytes on a descriptor that its loop polls; the handlers do nothing else.
#include "gui/live_signals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/sys/exit.hpp"

namespace quillmoor::gui {

namespace {

std::atomic<int> pipeWriteEnd{-1};

void onSignal(int sig) {
    const int saved = errno;
    const int fd = pipeWriteEnd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        // A full pipe already holds a byte that wakes the loop; losing this one is harmless.
        const char byte = static_cast<char>(sig);
        const ssize_t ignored = ::write(fd, &byte, 1);
        (void)ignored;
    }
    errno = saved;
}

}  // namespace

platform::sys::Result<std::unique_ptr<LiveSignals>> LiveSignals::start() {
    using R = platform::sys::Result<std::unique_ptr<LiveSignals>>;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return R::failure("pipe: " + platform::sys::errorText(errno));
    std::unique_ptr<LiveSignals> signals(new LiveSignals(fds[0], fds[1]));
    pipeWriteEnd.store(fds[1]);
    struct sigaction action{};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // A stop asked for from outside (kill -TSTP) gives the terminal back first, like Ctrl-Z;
    // one that was ignored stays ignored.
    ::sigaction(SIGTSTP, nullptr, &signals->previousStop_);
    const bool stopIgnored = signals->previousStop_.sa_handler == SIG_IGN;
    if (::sigaction(SIGWINCH, &action, &signals->previousWinch_) != 0 ||
        ::sigaction(SIGCONT, &action, &signals->previousCont_) != 0 ||
        (!stopIgnored && ::sigaction(SIGTSTP, &action, nullptr) != 0)) {
        const int error = errno;
        ::sigaction(SIGWINCH, &signals->previousWinch_, nullptr);
        ::sigaction(SIGCONT, &signals->previousCont_, nullptr);
        ::sigaction(SIGTSTP, &signals->previousStop_, nullptr);
        pipeWriteEnd.store(-1);
        return R::failure("sigaction: " + platform::sys::errorText(error));
    }
    signals->installed_ = true;
    return R::success(std::move(signals));
}

LiveSignals::~LiveSignals() {
    if (installed_) {
        ::sigaction(SIGWINCH, &previousWinch_, nullptr);
        ::sigaction(SIGCONT, &previousCont_, nullptr);
        ::sigaction(SIGTSTP, &previousStop_, nullptr);
    }
    pipeWriteEnd.store(-1);
    ::close(readFd_);
    ::close(writeFd_);
}

std::vector<int> LiveSignals::drain() {
    std::vector<int> seen;
    char buf[64];
    while (true) {
        const ssize_t n = ::read(readFd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return seen;
        for (ssize_t i = 0; i < n; ++i)
            if (std::find(seen.begin(), seen.end(), buf[i]) == seen.end()) seen.push_back(buf[i]);
    }
}

}  // namespace quillmoor::gui
