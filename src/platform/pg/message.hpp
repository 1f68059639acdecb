// The client library's messages as the program passes them on.
#pragma once

#include <string>

namespace quillmoor::platform::pg {

/// The client library's message text without the line ends it closes with; empty for none.
std::string trimmedMessage(const char* message);

}  // namespace quillmoor::platform::pg
