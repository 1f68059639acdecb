// Bounds on one statement: how long it may take and a descriptor that makes it give up.
#include "platform/pg/limits.hpp"

#include <poll.h>

#include <cerrno>

namespace quillmoor::platform::pg {

Deadline::Deadline(const ExecLimits& limits) : limits_(limits) {
    if (limits.timeout.count() > 0) end_ = std::chrono::steady_clock::now() + limits.timeout;
}

Deadline::Wait Deadline::check() const { return wait(-1, 0); }

Deadline::Wait Deadline::wait(int socket, short events) const {
    using namespace std::chrono;
    const bool blocking = socket >= 0;
    for (;;) {
        pollfd fds[2];
        nfds_t count = 0;
        int cancelAt = -1;
        if (limits_.cancelFd >= 0) {
            cancelAt = static_cast<int>(count);
            fds[count++] = pollfd{limits_.cancelFd, POLLIN, 0};
        }
        if (blocking) fds[count++] = pollfd{socket, events, 0};

        int waitMs = blocking ? -1 : 0;
        if (end_) {
            const auto left = *end_ - steady_clock::now();
            if (left <= steady_clock::duration::zero()) {
                waitMs = 0;
            } else if (blocking) {
                // Rounded up, so that the wait never ends a moment before the deadline and spins.
                waitMs = static_cast<int>(ceil<milliseconds>(left).count());
            }
        }
        const int ready = count == 0 ? 0 : ::poll(fds, count, waitMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready > 0 && cancelAt >= 0 && fds[cancelAt].revents != 0) return Wait::Cancelled;
        if (ready > 0 && blocking) return Wait::Ready;
        if (end_ && steady_clock::now() >= *end_) return Wait::TimedOut;
        if (!blocking) return Wait::Ready;
        // poll failed for another reason: hand the socket to the client, which reports its state.
        if (ready < 0) return Wait::Ready;
    }
}

std::string Deadline::error(Wait why) const {
    if (why == Wait::Cancelled) return "cancelled";
    return "timed out after " + std::to_string(limits_.timeout.count()) + " ms";
}

}  // namespace quillmoor::platform::pg
