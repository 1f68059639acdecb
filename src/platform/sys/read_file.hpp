// Reading a regular file whole, refusing pipes, devices and directories.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace quillmoor::platform::sys {

/// What reading a file gave: the bytes that arrived and, when the reading stopped early, why.
struct FileRead {
    std::string bytes;      ///< everything read before any failure (nothing when it could not start)
    std::string error;      ///< empty when the file was read whole
    bool tooLarge = false;  ///< the file is (or grew) longer than the limit
    bool ok() const { return error.empty(); }
};

/// Reads the regular file at `path` (links followed) whole. Anything else (a directory, a named
/// pipe, a device such as /dev/zero) is refused before a byte is read, so that neither a pipe
/// without a writer nor an endless device can hold the caller. With a `limit`, a file longer
/// than `limit` bytes is refused too, and no more than `limit` bytes are kept.
/// Errors read "open /x: no such file or directory", "/x: not a regular file", "/x: too large".
FileRead readRegularFile(const std::string& path, std::optional<std::size_t> limit);

}  // namespace quillmoor::platform::sys
