// Writing a whole buffer without being killed by a reader that went away, counting what arrived.
#include "platform/sys/write_quiet.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace quillmoor::platform::sys {

namespace {

bool sigpipePending() {
    sigset_t pending;
    sigemptyset(&pending);
    return ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

}  // namespace

WriteOutcome writeAllQuiet(int fd, std::string_view data) {
    sigset_t pipeOnly, previous;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    // Blocked, a SIGPIPE raised by the write stays pending instead of ending the process.
    ::pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
    const bool pendingBefore = sigpipePending();

    WriteOutcome outcome;
    while (outcome.written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + outcome.written, data.size() - outcome.written);
        if (n < 0) {
            if (errno == EINTR) continue;
            outcome.error = errno;
            break;
        }
        if (n == 0) {  // a device that takes nothing would otherwise be retried for ever
            outcome.error = EIO;
            break;
        }
        outcome.written += static_cast<std::size_t>(n);
    }

    if (outcome.error == EPIPE && !pendingBefore) {
        // The signal this write raised is taken off, so unblocking does not deliver it.
        const timespec now{0, 0};
        while (::sigtimedwait(&pipeOnly, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = outcome.error;
    return outcome;
}

}  // namespace quillmoor::platform::sys
