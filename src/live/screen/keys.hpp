// Turning decoded keys into the live view's actions.
#pragma once

#include "live/screen/state.hpp"
#include "platform/term/key_decoder.hpp"

namespace quillmoor::live::screen {

/// The action of `key` while `modal` is shown (ModalKind::None when no box is open). `alone`:
/// the key came in a read by itself. Only such a key says yes to a question, so that a burst of
/// typed or pasted text never confirms a cancel or a termination. Pastes, mouse reports, ignored
/// bytes and keys with modifiers do nothing.
Action actionForKey(const platform::term::KeyEvent& key, ModalKind modal, bool alone);

/// A key typed while the filter is open: a character is added to it (the characters of pasted
/// text too, its control characters left out), Backspace takes the last one back, Enter keeps
/// it and closes, Escape clears it and closes. False when the key is none of these (it then
/// does nothing).
bool editFilter(ViewState& state, const platform::term::KeyEvent& key);

}  // namespace quillmoor::live::screen
