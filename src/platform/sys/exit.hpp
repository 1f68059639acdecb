// Ending the process from deep inside a flow, and the two kinds of line a flow ends with.
#pragma once

#include <string>
#include <string_view>

namespace quillmoor::platform::sys {

/// Thrown to end the process with `status`; `main` catches it and returns the status, so every
/// guard on the way up (terminal modes, open files) is unwound first.
struct Exit {
    int status;
};

/// Throws Exit{status}.
[[noreturn]] void exitProcess(int status);

/// Writes `text` and a line feed on standard output at once, unbuffered.
void messageLine(std::string_view text);

/// Writes "YYYY/MM/DD HH:MM:SS message" on standard error (a line feed is added unless the
/// message ends with one), then ends the process with status 1.
[[noreturn]] void fatalLine(std::string_view message);

/// Writes all of `data` to the file descriptor, retrying short writes and EINTR.
/// Returns false (errno set) when a write fails.
bool writeAll(int fd, std::string_view data);

/// The system's description of an error number, first letter in lower case
/// ("no such file or directory").
std::string errorText(int errnum);

/// "op path: description", the usual form of a failed file operation
/// ("open /x/log: permission denied").
std::string pathError(std::string_view op, std::string_view path, int errnum);

}  // namespace quillmoor::platform::sys
