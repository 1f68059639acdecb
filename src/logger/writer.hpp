// A structured key=value log writer with levels and two line layouts (plain and coloured).
#pragma once

#include <string>
#include <string_view>

#include "logger/logger.hpp"

namespace quillmoor::logger {

/// Severity, most severe first; a line is written when its level is at least as severe as
/// the writer's threshold.
enum class Level { Fatal, Error, Warning, Info, Debug };

/// Writes one line per call to a file descriptor it does not own. A fresh writer writes to
/// standard error with the threshold info.
class Writer {
public:
    explicit Writer(int fd = 2);
    /// The least severe level that is still written.
    void setThreshold(Level level);
    /// The destination file descriptor; `name` (a path) only appears in write-failure notices.
    /// `midLine` says that the destination already ends with a line cut short, so the next line
    /// starts with a line feed of its own.
    void setOutput(int fd, std::string name = {}, bool midLine = false);
    /// Writes one line if the level passes the threshold: the coloured layout when the
    /// destination is a terminal (TCGETS succeeds), else the plain layout; one write() per
    /// line, never waiting on a destination opened non-blocking and never killed by a pipe
    /// whose reader went away; on a failed write, "Failed to write to log, %v\n" on standard
    /// error. A write cut short (a full disk) is remembered: the next line starts on a new line.
    void log(Level level, std::string_view message, const Fields& fields = {});

private:
    int fd_;
    std::string name_;
    bool midLine_ = false;
    Level threshold_ = Level::Info;
};

/// Whole seconds since the process started (the start is taken during static initialisation).
long long secondsSinceStart();

}  // namespace quillmoor::logger
