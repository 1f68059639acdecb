// The structured log writer: threshold, layout choice and the single write per line.
#include "logger/writer.hpp"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <utility>

#include "logger/layout.hpp"
#include "platform/sys/exit.hpp"
#include "platform/sys/write_quiet.hpp"

namespace quillmoor::logger {
namespace sys = platform::sys;

namespace {

// Taken during static initialisation, so elapsed seconds count from the start of the process.
const std::chrono::steady_clock::time_point processStart = std::chrono::steady_clock::now();

bool isTerminal(int fd) {
    termios attributes{};
    return ::tcgetattr(fd, &attributes) == 0;
}

std::string nowText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return rfc3339(local);
}

}  // namespace

long long secondsSinceStart() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - processStart)
        .count();
}

Writer::Writer(int fd) : fd_(fd), name_(fd == STDERR_FILENO ? "/dev/stderr" : "") {}

void Writer::setThreshold(Level level) { threshold_ = level; }

void Writer::setOutput(int fd, std::string name, bool midLine) {
    fd_ = fd;
    name_ = std::move(name);
    midLine_ = midLine;
}

void Writer::log(Level level, std::string_view message, const Fields& fields) {
    if (static_cast<int>(level) > static_cast<int>(threshold_)) return;
    std::string line = midLine_ ? "\n" : "";
    line += isTerminal(fd_) ? colouredLine(secondsSinceStart(), level, message, fields)
                            : plainLine(nowText(), level, message, fields);
    const sys::WriteOutcome outcome = sys::writeAllQuiet(fd_, line);
    // Only a write that stopped inside a line leaves one to be finished; nothing written, or
    // everything up to a line feed, leaves the destination as it was.
    if (outcome.written > 0) midLine_ = line[outcome.written - 1] != '\n';
    if (outcome.ok()) return;
    const int err = outcome.error;
    const std::string reason = name_.empty() ? sys::errorText(err) : sys::pathError("write", name_, err);
    sys::writeAllQuiet(STDERR_FILENO, "Failed to write to log, " + reason + "\n");
}

}  // namespace quillmoor::logger
