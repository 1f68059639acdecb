// Telling whether the log file ends inside a line, left there by a write that was cut short.
#include "logger/line_end.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include "platform/sys/fd.hpp"

namespace quillmoor::logger {

bool endsMidLine(int fd, const std::string& path) {
    struct stat appended {};
    if (::fstat(fd, &appended) != 0 || !S_ISREG(appended.st_mode) || appended.st_size == 0) return false;
    // The descriptor to append through is write-only; one byte is read through another one.
    const platform::sys::Fd owned(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    const int reader = owned.get();
    if (reader < 0) return false;
    bool cut = false;
    struct stat read {};
    if (::fstat(reader, &read) == 0 && read.st_dev == appended.st_dev && read.st_ino == appended.st_ino &&
        read.st_size > 0) {
        char last = '\n';
        cut = ::pread(reader, &last, 1, read.st_size - 1) == 1 && last != '\n';
    }
    return cut;
}

AppendHold::AppendHold(int fd) : fd_(fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return;
    // A holder only checks the end and writes one line, so the wait is short; 200 tries of a
    // millisecond bound it when the holder has been stopped or the file system refuses locks.
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) return;
        const timespec pause{0, 1'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

AppendHold::~AppendHold() {
    if (held_) ::flock(fd_, LOCK_UN);
}

}  // namespace quillmoor::logger
