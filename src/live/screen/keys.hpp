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

}  // namespace quillmoor::live::screen
