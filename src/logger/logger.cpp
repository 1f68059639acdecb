// The activity log: where the log file is, which entries are written, and the fallbacks.
#include "logger/logger.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "logger/line_end.hpp"
#include "logger/writer.hpp"
#include "platform/settings/store.hpp"
#include "platform/sys/exit.hpp"
#include "platform/sys/fd.hpp"

namespace quillmoor::logger {
namespace sys = platform::sys;

namespace {

constexpr const char* shrug = "\xc2\xaf\\_(\xe3\x83\x84)_/\xc2\xaf";

}  // namespace

void logToFile(const Log& entry, const std::string& path, Writer& writer) {
    // Non-blocking, so that nothing at the path can hold the entry: a named pipe without a
    // reader refuses the open at once (ENXIO, "no such device or address") and takes the
    // fallback, and a full pipe or a stopped terminal refuses the write instead of waiting.
    // A pipe with a reader, a terminal or /dev/null are written like a file: someone chose to
    // watch or to drop the log there. A terminal never becomes the controlling one.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    const int openError = errno;
    const sys::Fd guard(fd);  // closed on every way out
    // Held until the line is written: the end of a file that another process is writing its
    // line to looks cut for a moment, and repairing it then would leave an empty line.
    const AppendHold hold(fd);
    if (fd < 0) {
        sys::messageLine(sys::pathError("open", path, openError));
        writer.log(Level::Info, "Failed to log to file, using default stderr");
    } else {
        // A line cut by a full disk, in this process or an earlier one, is not glued to the next.
        writer.setOutput(fd, path, hold.held() && endsMidLine(fd, path));
    }

    Level level;
    if (entry.Type == "info") {
        level = Level::Info;
    } else if (entry.Type == "warn") {
        level = Level::Warning;
    } else if (entry.Type == "error") {
        level = Level::Error;
    } else {
        sys::messageLine(shrug);
        return;
    }
    writer.log(level, entry.LogDetail, entry.Fields);
}

void Lgr(const Log& entry) {
    auto& settings = platform::settings::global();
    Writer writer;
    writer.setThreshold(settings.get("loglevel") == "debug" ? Level::Debug : Level::Info);
    const std::string path = settings.get("logsdirectory") + "/" + settings.get("logfile");

    // Only a missing file is created here; anything already at the path is left untouched,
    // so an existing log is never emptied. O_EXCL rather than O_TRUNC: a log that another
    // process creates between the check and the creation must not be truncated.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 && errno == ENOENT) {
        const sys::Fd created(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    }
    logToFile(entry, path, writer);
}

}  // namespace quillmoor::logger
