// The colours of a form, as palette numbers, and how they are fitted to terminals with fewer.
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

/// A palette number fitted to a terminal with `colors` colours; `bright` asks for bold to stand in
/// for the bright half of the 16-colour palette when only 8 exist.
struct FittedColor {
    int index;
    bool bright;
    bool operator==(const FittedColor&) const = default;
};

/// Palette numbers the terminal has are kept; with 8 colours, 8 to 15 become 0 to 7 (bright);
/// anything else the terminal lacks becomes the default colour.
FittedColor fitColor(int palette, int colors);

}  // namespace quillmoor::platform::form
