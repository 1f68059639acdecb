// The colours of a form, as palette numbers.
#pragma once

#include "platform/form/view.hpp"

namespace quillmoor::platform::form {

/// Palette number meaning "the terminal's own default colour".
inline constexpr int defaultColor = -1;

/// A foreground and background palette number.
struct ColorPair {
    int fg = defaultColor;
    int bg = defaultColor;
    bool operator==(const ColorPair&) const = default;
};

/// The colours of every role; each follows the terminal's own colours until a caller picks one.
struct Theme {
    ColorPair background;
    ColorPair border;
    ColorPair title;
    ColorPair label;
    ColorPair field;
    ColorPair button;
    ColorPair focusedButton;

    const ColorPair& of(Role role) const;
};

}  // namespace quillmoor::platform::form
