// Naming the bytes of one read from the keyboard as one key.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/sys/result.hpp"

namespace quillmoor::platform::menu {

/// The most bytes one read takes; one read is one key event.
inline constexpr std::size_t maxKeyRead = 256;

/// The name of the key in `bytes` (one read, not empty): "enter", "esc", "ctrl+c", "up",
/// "alt+left", "tab", "backspace", "" for Delete, "alt+" and a key for ESC in front of it, and
/// otherwise the text itself ("j", "jj", "é"). An error when the bytes are not valid UTF-8.
sys::Result<std::string> keyName(std::string_view bytes);

}  // namespace quillmoor::platform::menu
