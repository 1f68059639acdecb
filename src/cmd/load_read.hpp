// Reading a chosen profile file whole, keeping whatever arrived before a failure.
#pragma once

#include <string>

namespace quillmoor::cmd {

/// The bytes of the file at `path`. A failure ends the reading without a word: the bytes read
/// before it are the result (nothing when the file cannot be opened, nothing for a directory).
/// A named pipe without a writer reads as nothing instead of waiting for one.
std::string readProfileBytes(const std::string& path);

}  // namespace quillmoor::cmd
