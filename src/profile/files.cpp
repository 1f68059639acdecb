// Profile names, paths, the existence test and the creation of profile files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/sys/exit.hpp"
#include "platform/sys/fd.hpp"
#include "profile/profile.hpp"

namespace quillmoor::profile {

namespace sys = platform::sys;

namespace {

// The system takes paths as C strings, so a path with a NUL byte in it would name a different,
// shorter path. Such a path is never asked about or created.
bool expressible(const std::string& path) { return path.find('\0') == std::string::npos; }

}  // namespace

bool isPlainFileName(std::string_view hostname) {
    return hostname.find('/') == std::string_view::npos && hostname != "." && hostname != "..";
}

std::string profilePath(std::string_view directory, std::string_view hostname) {
    std::string path(directory);
    path += '/';
    path += hostname;
    return path;
}

bool isPathFree(const std::string& path) {
    if (!expressible(path)) return false;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return false;
    // Only a definite "nothing there" frees the name; when the question cannot be answered
    // (no search permission, a name too long, a parent that is no directory) it stays taken.
    return errno == ENOENT;
}

CreateResult createProfileFile(const std::string& path, const model::HostDetails& details) {
    if (!expressible(path)) return {CreateOutcome::CannotCreate, sys::pathError("open", path, EINVAL)};
    // O_EXCL and O_NOFOLLOW: an entry that appeared after the existence test, or a link planted
    // at the path (even one that points nowhere), is never written through or replaced.
    sys::Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) return {CreateOutcome::CannotCreate, sys::pathError("open", path, errno)};

    const std::string text = encodeProfile(details);
    std::string error;
    if (!sys::writeAll(file.get(), text)) error = sys::pathError("write", path, errno);
    if (const int closeError = file.close(); closeError != 0 && error.empty())
        error = sys::pathError("close", path, closeError);
    if (!error.empty()) {
        // The file is ours (O_EXCL made it); a half-written profile would only fail to load later.
        ::unlink(path.c_str());
        return {CreateOutcome::WriteFailed, error};
    }
    return {CreateOutcome::Created, {}};
}

}  // namespace quillmoor::profile
