// Telling whether the log file ends inside a line, left there by a write that was cut short.
#pragma once

#include <string>

namespace quillmoor::logger {

/// True when `fd` (opened for appending at `path`) is a regular file whose last byte is not a
/// line feed. The last byte is read through a second, read-only descriptor of the same file;
/// when the file cannot be opened for reading, or the path now names another file, the answer
/// is false: an unknown ending is taken to be a whole line.
bool endsMidLine(int fd, const std::string& path);

}  // namespace quillmoor::logger
