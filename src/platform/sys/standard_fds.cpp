// Keeping descriptors 0, 1 and 2 out of reach of the files the program opens itself.
#include "platform/sys/standard_fds.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/sys/exit.hpp"

namespace quillmoor::platform::sys {

std::string openClosedStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // Not close-on-exec: a program started from here inherits the same stand-in.
        const int opened = ::open("/dev/null", (fd == 0 ? O_RDONLY : O_WRONLY) | O_NOCTTY);
        if (opened < 0) return pathError("open", "/dev/null", errno);
        // The lowest free descriptor is `fd` itself, as every lower one is open by now.
        if (opened != fd) {
            const int moved = ::dup2(opened, fd);
            const int error = errno;
            ::close(opened);
            if (moved < 0) return pathError("open", "/dev/null", error);
        }
    }
    return {};
}

}  // namespace quillmoor::platform::sys
