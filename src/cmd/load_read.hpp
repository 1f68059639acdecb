// Reading a chosen profile file whole, keeping whatever arrived before a failure.
#pragma once

#include <string>

namespace quillmoor::cmd {

/// The bytes of the regular file at `path`. A failure ends the reading without a word: the bytes
/// read before it are the result (nothing when the file cannot be opened). Anything but a
/// regular file (a directory, a named pipe, a device such as /dev/zero) reads as nothing.
std::string readProfileBytes(const std::string& path);

}  // namespace quillmoor::cmd
