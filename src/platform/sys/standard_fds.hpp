// Keeping descriptors 0, 1 and 2 out of reach of the files the program opens itself.
#pragma once

#include <string>

namespace quillmoor::platform::sys {

/// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed (0 read-only, 1 and 2
/// write-only), so that no file, pipe or directory the program opens later lands there and is
/// taken for standard input, output or error. Returns the failure's text ("open /dev/null: ..."),
/// or an empty text when all three are open.
std::string openClosedStandardDescriptors();

}  // namespace quillmoor::platform::sys
