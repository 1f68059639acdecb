// Reading a chosen profile file whole, keeping whatever arrived before a failure.
#include "cmd/load_read.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace quillmoor::cmd {

std::string readProfileBytes(const std::string& path) {
    // O_NONBLOCK only matters for a named pipe in the profile directory: without it the open
    // would wait for a writer that never comes. Regular files ignore it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    std::string content;
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        content.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return content;
}

}  // namespace quillmoor::cmd
