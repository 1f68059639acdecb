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

/// A key typed while the filter is open: a character is added to it, Backspace takes the last
/// one back, Enter keeps it and closes, Escape clears it and closes. False when the key is none
/// of these (it then does nothing).
bool editFilter(ViewState& state, Key key);

}  // namespace quillmoor::live::screen
