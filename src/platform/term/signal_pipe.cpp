// Signals turned into bytes on a readable descriptor (a self-pipe), for loops that poll.
#include "platform/term/signal_pipe.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/sys/exit.hpp"

namespace quillmoor::platform::term {

namespace {

// Passes chosen signals to a polling loop as bytes on a non-blocking pipe. start() publishes the
// write end, installs one shared handler and records each action it replaced; drain() turns the
// waiting bytes back into signal numbers. putBack() undoes the set-up, both when start() fails
// partway and on destruction.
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

bool contains(const std::vector<int>& list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

struct SignalPipe::Installed {
    int signal;
    struct sigaction previous;
};

SignalPipe::SignalPipe(sys::Pipe pipe) : pipe_(std::move(pipe)) {}

sys::Result<std::unique_ptr<SignalPipe>> SignalPipe::start(const std::vector<int>& signals,
                                                           const std::vector<int>& unlessIgnored) {
    using R = sys::Result<std::unique_ptr<SignalPipe>>;
    auto made = sys::makePipe(O_NONBLOCK);
    if (!made) return R::failure(made.error());
    std::unique_ptr<SignalPipe> pipe(new SignalPipe(std::move(made).value()));
    // Stored before the first sigaction, so the handler has a descriptor from its first run.
    pipeWriteEnd.store(pipe->pipe_.write.get());
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : signals) {
        Installed entry{sig, {}};
        // With a null new action, sigaction only reads the current one. A signal skipped here gets
        // no entry in installed_, so putBack() leaves it alone too.
        if (contains(unlessIgnored, sig)) {
            ::sigaction(sig, nullptr, &entry.previous);
            if (entry.previous.sa_handler == SIG_IGN) continue;
        }
        if (::sigaction(sig, &action, &entry.previous) != 0) {
            // Copied first, because the sigaction calls in putBack() may overwrite errno.
            const int error = errno;
            pipe->putBack();
            return R::failure("sigaction: " + sys::errorText(error));
        }
        pipe->installed_.push_back(entry);
    }
    return R::success(std::move(pipe));
}

// Runs backwards so that a signal listed twice ends with its original action: its second entry
// holds onSignal as the previous one, its first the original.
void SignalPipe::putBack() {
    for (auto it = installed_.rbegin(); it != installed_.rend(); ++it)
        ::sigaction(it->signal, &it->previous, nullptr);
    installed_.clear();
    pipeWriteEnd.store(-1);
}

SignalPipe::~SignalPipe() { putBack(); }  // the handlers go before the pipe closes

std::vector<int> SignalPipe::drain() {
    std::vector<int> seen;
    char buf[64];
    while (true) {
        const ssize_t n = ::read(pipe_.read.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // An emptied pipe gives -1 with EAGAIN, which ends the loop. Bytes 28, 2, 28 come back as
        // {28, 2}.
        if (n <= 0) return seen;
        for (ssize_t i = 0; i < n; ++i)
            if (!contains(seen, buf[i])) seen.push_back(buf[i]);
    }
}

}  // namespace quillmoor::platform::term
