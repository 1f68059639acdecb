// Naming the keys of each read from the keyboard.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/result.hpp"
#include "platform/term/key_decoder.hpp"

namespace quillmoor::platform::menu {

/// The most bytes one read takes.
inline constexpr std::size_t maxKeyRead = 256;

/// The name of a decoded key: "enter", "esc", "ctrl+c", "tab", "backspace" and the other control
/// names, "up", "pgdown", "shift+tab", "" for Delete, the character itself ("j", "é"), and "alt+"
/// in front for Alt ("alt+q", "alt+up"). Nothing for what is not a key (a paste, a mouse report,
/// ignored bytes).
std::optional<std::string> keyName(const term::KeyEvent& event);

/// The names of the keys one read holds, in order: a read is decoded whole, so an Escape or a
/// sequence at its end is complete, while a paste it opens stays open for the next reads (and
/// names no keys). An error when the read is not valid UTF-8.
sys::Result<std::vector<std::string>> keyNames(term::KeyDecoder& decoder, std::string_view read);

}  // namespace quillmoor::platform::menu
