// Reading a regular file whole, refusing pipes, devices and directories.
#include "platform/sys/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/sys/exit.hpp"
#include "platform/sys/fd.hpp"

namespace quillmoor::platform::sys {

namespace {}  // namespace

FileRead readRegularFile(const std::string& path, std::optional<std::size_t> limit) {
    FileRead out;
    // A path with a NUL byte would open the shorter path before it: that is not the file asked for.
    if (path.find('\0') != std::string::npos) {
        out.error = pathError("open", path, EINVAL);
        return out;
    }
    // Non-blocking, so that opening a named pipe cannot wait for a writer; no controlling
    // terminal is taken over when the path names one. Regular files ignore both.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        out.error = pathError("open", path, errno);
        return out;
    }
    const Fd closer(fd);  // on every way out, an allocation failure included
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        out.error = pathError("stat", path, errno);
        return out;
    }
    if (!S_ISREG(st.st_mode)) {
        out.error = path + ": not a regular file";
        return out;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    if (limit && size > *limit) {
        out.error = path + ": too large";
        out.tooLarge = true;
        return out;
    }
    // One allocation for the usual case; a file that cannot fit in memory fails here at once
    // instead of after reading most of it.
    out.bytes.reserve(size);
    char buffer[65536];
    for (;;) {
        std::size_t want = sizeof buffer;
        // One byte beyond the limit is enough to tell that the file grew past it.
        if (limit && *limit - out.bytes.size() < want) want = *limit - out.bytes.size() + 1;
        const ssize_t n = ::read(fd, buffer, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            out.error = pathError("read", path, errno);
            return out;
        }
        if (n == 0) return out;
        out.bytes.append(buffer, static_cast<std::size_t>(n));
        if (limit && out.bytes.size() > *limit) {
            out.bytes.resize(*limit);
            out.error = path + ": too large";
            out.tooLarge = true;
            return out;
        }
    }
}

}  // namespace quillmoor::platform::sys
