// The colours of a form, as palette numbers.
#include "platform/form/theme.hpp"

namespace quillmoor::platform::form {

// The reference points into this Theme and is valid only as long as it lives.
const ColorPair& Theme::of(Role role) const {
    switch (role) {
        case Role::Background:
            return background;
        case Role::Border:
            return border;
        case Role::Title:
            return title;
        case Role::Label:
            return label;
        case Role::Field:
            return field;
        case Role::Button:
            return button;
        case Role::FocusedButton:
            return focusedButton;
    }
    // Reached only by a value with no case above; leaving out `default` lets compilers warn about
    // a missing role.
    return background;
}

}  // namespace quillmoor::platform::form
