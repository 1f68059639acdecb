// Turning the keys the terminal library reports into the live view's actions.
#pragma once

#include "live/screen/state.hpp"

namespace quillmoor::live::screen {

/// One key as the terminal library reads it: a character, or a function key code (KEY_UP...).
struct Key {
    bool function = false;
    int code = 0;
};

/// The action of a key while `modal` is shown (ModalKind::None when no box is open).
Action actionForKey(Key key, ModalKind modal);

}  // namespace quillmoor::live::screen
