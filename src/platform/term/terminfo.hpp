// Reading string capabilities from the terminal description the curses library has current.
#pragma once

#include <string_view>

namespace quillmoor::platform::term {

/// The string capability `name` (e.g. "rmcup") of the current terminal description, or empty
/// when the description has none or `name` is not a string capability. A non-empty result views
/// the description's own NUL-terminated string, so its data() may be handed back to curses; it
/// stays valid until that description is freed.
std::string_view stringCapability(const char* name);

}  // namespace quillmoor::platform::term
