// The bytes that undo a full-screen terminal set-up, for a restorer to write in one go.
#include "platform/term/screen_restore.hpp"

namespace quillmoor::platform::term {

std::string screenRestoreBytes(const ScreenUndo& undo) {
    std::string bytes;
    // Which of the reporting modes was switched on depends on the library and the terminal
    // type; switching off one that is not on does nothing.
    if (undo.mouse) bytes += "\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1006l";
    bytes += undo.keypadOff;
    bytes += undo.attributesOff;
    bytes += undo.leaveAlternate;
    bytes += undo.cursorShown;
    return bytes;
}

}  // namespace quillmoor::platform::term
