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

/// The colours of every role.
struct Theme {
    ColorPair background{defaultColor, 8};
    ColorPair border{15, defaultColor};
    ColorPair title{11, defaultColor};
    ColorPair label{11, 8};
    ColorPair field{15, 12};
    ColorPair button{15, 12};
    ColorPair focusedButton{12, 15};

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
