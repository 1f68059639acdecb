// Naming the function keys and mouse reports that curses delivers.
#pragma once

#include <optional>

#include "platform/form/keys.hpp"

namespace quillmoor::platform::form {

/// Key codes curses gives only at run time, from the terminal's description (-1 when absent).
struct DynamicKeys {
    int altLeft = -1;
    int altRight = -1;
};

/// The key for a curses function-key code (KEY_LEFT, KEY_BTAB, ...).
Key keyFromCode(int code, const DynamicKeys& dynamic);

/// The key for a function key that came right after an Escape: Alt held with it.
Key altKeyFromCode(int code);

/// A curses mouse report as a press or release; empty for reports that are neither.
std::optional<MouseEvent> mouseFromState(unsigned long state, int col, int row);

/// Looks up the codes of `DynamicKeys` in the current terminal's description.
DynamicKeys lookUpDynamicKeys();

}  // namespace quillmoor::platform::form
