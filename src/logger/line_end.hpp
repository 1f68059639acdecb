// Telling whether the log file ends inside a line, left there by a write that was cut short.
#pragma once

#include <string>

namespace quillmoor::logger {

/// True when `fd` (opened for appending at `path`) is a regular file whose last byte is not a
/// line feed. The last byte is read through a second, read-only descriptor of the same file;
/// when the file cannot be opened for reading, or the path now names another file, the answer
/// is false: an unknown ending is taken to be a whole line.
bool endsMidLine(int fd, const std::string& path);

/// The log file held against the program's other writers (an exclusive flock on a regular file)
/// from construction until the descriptor is closed or the object goes, so that what
/// endsMidLine sees is never the line another process is writing at that moment. A holder is
/// awaited for a little while only: a writer stopped while holding the file must not stop the
/// others. Without the hold, a cut line is not repaired (see held()).
class AppendHold {
public:
    explicit AppendHold(int fd);
    ~AppendHold();
    AppendHold(const AppendHold&) = delete;
    AppendHold& operator=(const AppendHold&) = delete;

    /// True when the file is held; false for a file that is not regular, or when the wait ran out.
    bool held() const { return held_; }

private:
    int fd_;
    bool held_ = false;
};

}  // namespace quillmoor::logger
