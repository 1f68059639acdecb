// Owning a file descriptor: closed once, on every way out; pipes and their wake-up bytes.
#include "platform/sys/fd.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/sys/exit.hpp"

namespace quillmoor::platform::sys {

void Fd::reset(int fd) noexcept {
    // Never retried on EINTR: on Linux the descriptor is gone whatever close reports.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd < 0 ? -1 : fd;
}

int Fd::close() noexcept {
    if (fd_ < 0) return 0;
    const int rc = ::close(release());
    return rc == 0 ? 0 : errno;
}

Result<Pipe> makePipe(int flags) {
    int ends[2];
    if (::pipe2(ends, flags | O_CLOEXEC) != 0) return Result<Pipe>::failure("pipe: " + errorText(errno));
    return Result<Pipe>::success(Pipe{Fd(ends[0]), Fd(ends[1])});
}

void sendWakeUp(int fd) noexcept {
    const ssize_t written = ::write(fd, "w", 1);
    (void)written;
}

void drainWakeUps(int fd) noexcept {
    char buf[64];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
    }
}

}  // namespace quillmoor::platform::sys
