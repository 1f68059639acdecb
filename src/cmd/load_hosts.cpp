// Listing the profile directory.
#include "cmd/load_hosts.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "logger/logger.hpp"
#include "platform/settings/store.hpp"
#include "platform/sys/exit.hpp"
#include "platform/sys/fd.hpp"

namespace quillmoor::cmd {

namespace sys = platform::sys;

namespace {

/// Closes the directory stream on every way out, the process endings included.
class DirCloser {
public:
    explicit DirCloser(DIR* dir) : dir_(dir) {}
    ~DirCloser() { ::closedir(dir_); }
    DirCloser(const DirCloser&) = delete;
    DirCloser& operator=(const DirCloser&) = delete;

private:
    DIR* dir_;
};

}  // namespace

std::vector<std::string> readHosts() {
    const std::string directory = platform::settings::global().get("hostsDirectory");
    // A path with a NUL byte would open a different, shorter path; it cannot be opened as given.
    // A regular file opens here too: that it is no directory shows when its entries are read.
    // Non-blocking, so that a named pipe opens at once instead of waiting for a writer and then
    // ends like any other entry that is not a directory; a terminal is not made the controlling one.
    const int fd = directory.find('\0') == std::string::npos
                       ? ::open(directory.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)
                       : -1;
    if (fd < 0) {
        logger::Lgr({"error", {{"filepath", directory}}, "unable to access directory"});
        sys::exitProcess(0);
    }
    sys::Fd owned(fd);  // until the directory stream takes it over
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) sys::fatalLine(sys::pathError("readdir", directory, errno));
    owned.release();
    DirCloser closer(dir);

    std::vector<std::string> names;
    for (;;) {
        errno = 0;  // readdir tells the end from a failure only through errno
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) sys::fatalLine(sys::pathError("readdir", directory, errno));
            return names;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
}

}  // namespace quillmoor::cmd
