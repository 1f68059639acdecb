// Window-size-change signals turned into a readable descriptor (a self-pipe).
#include "platform/term/resize_watcher.hpp"

#include "platform/sys/exit.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace quillmoor::platform::term {

namespace {

// Turns SIGWINCH into bytes on a pipe that a polling loop can watch. The handler finds the pipe
// through process-wide state, so start() stores the write end before it installs the handler, and
// the destructor puts the old action back and clears the store before it closes the descriptors.
std::atomic<int> signalPipe{-1};
struct sigaction previousAction;

void onResize(int) {
    int saved = errno;
    int fd = signalPipe.load(std::memory_order_relaxed);
    if (fd >= 0) {
        // A full pipe already says "resized"; the lost byte does not matter.
        ssize_t ignored = ::write(fd, "w", 1);
        (void)ignored;
    }
    // The write may change errno, which the interrupted code may be about to read.
    errno = saved;
}

}  // namespace

sys::Result<std::unique_ptr<ResizeWatcher>> ResizeWatcher::start() {
    using R = sys::Result<std::unique_ptr<ResizeWatcher>>;
    int fds[2];
    // Non-blocking at both ends: a full pipe cannot stall the handler, and the last read in
    // drain() returns instead of waiting.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return R::failure("pipe: " + sys::errorText(errno));
    std::unique_ptr<ResizeWatcher> watcher(new ResizeWatcher(fds[0], fds[1]));
    signalPipe.store(fds[1]);
    struct sigaction action{};
    action.sa_handler = onResize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGWINCH, &action, &previousAction) != 0) {
        signalPipe.store(-1);
        return R::failure("sigaction: " + sys::errorText(errno));
    }
    // Still false on the failure path above, so the destructor there closes the pipe without
    // touching the signal's action.
    watcher->installed_ = true;
    return R::success(std::move(watcher));
}

ResizeWatcher::ResizeWatcher(int readFd, int writeFd) : readFd_(readFd), writeFd_(writeFd) {}

ResizeWatcher::~ResizeWatcher() {
    if (installed_) ::sigaction(SIGWINCH, &previousAction, nullptr);
    signalPipe.store(-1);
    ::close(readFd_);
    ::close(writeFd_);
}

bool ResizeWatcher::drain() {
    bool any = false;
    char buf[64];
    while (true) {
        ssize_t n = ::read(readFd_, buf, sizeof buf);
        if (n > 0) {
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return any;
    }
}

}  // namespace quillmoor::platform::term
