// The colours of a form, as palette numbers, and how they are fitted to terminals with fewer.
#include "platform/form/theme.hpp"

namespace quillmoor::platform::form {

const ColorPair& Theme::of(Role role) const {
    switch (role) {
        case Role::Background: return background;
        case Role::Border: return border;
        case Role::Title: return title;
        case Role::Label: return label;
        case Role::Field: return field;
        case Role::Button: return button;
        case Role::FocusedButton: return focusedButton;
    }
    return background;
}

FittedColor fitColor(int palette, int colors) {
    if (palette < 0) return {defaultColor, false};
    if (palette < colors) return {palette, false};
    if (colors >= 8 && palette < 16) return {palette - 8, true};
    return {defaultColor, false};
}

}  // namespace quillmoor::platform::form
