// The bytes that undo a full-screen terminal set-up, for a restorer to write in one go.
#pragma once

#include <string>
#include <string_view>

namespace quillmoor::platform::term {

/// What a full-screen set-up switched on, with the terminal description's strings that switch
/// each part off (empty when the description has none: then the part was never switched on).
struct ScreenUndo {
    bool mouse = false;               ///< mouse reporting was requested
    std::string_view keypadOff;       ///< rmkx
    std::string_view attributesOff;   ///< sgr0
    std::string_view leaveAlternate;  ///< rmcup
    std::string_view cursorShown;     ///< cnorm
};

/// Mouse reporting off (every xterm mode a library may have chosen), keypad off, attributes
/// off, alternate screen left and cursor shown, in that order.
std::string screenRestoreBytes(const ScreenUndo& undo);

}  // namespace quillmoor::platform::term
