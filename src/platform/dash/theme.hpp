// Colours and styles of the dashboard widgets, and the theme they are taken from.
#pragma once

namespace quillmoor::platform::dash {

/// A terminal colour: `Default` is the terminal's own colour, 0 to 7 the eight basic ones, 8 to
/// 15 their bright forms, and any value up to 255 an entry of the 256-colour palette (see
/// paletteColour). The presenter fits a colour down to what the terminal can show.
enum class Colour : short {
    Default = -1,
    Black = 0,
    Red = 1,
    Green = 2,
    Yellow = 3,
    Blue = 4,
    Magenta = 5,
    Cyan = 6,
    White = 7,
    BrightBlack = 8,
    BrightRed = 9,
    BrightGreen = 10,
    BrightYellow = 11,
    BrightBlue = 12,
    BrightMagenta = 13,
    BrightCyan = 14,
    BrightWhite = 15,
};

/// The palette entry `index` (0 to 255; anything else is the default colour).
constexpr Colour paletteColour(int index) {
    return index >= 0 && index <= 255 ? static_cast<Colour>(index) : Colour::Default;
}

/// How one piece of a widget is drawn.
struct Style {
    Colour fg = Colour::Default;
    Colour bg = Colour::Default;
    bool bold = false;
    bool reverse = false;
    bool dim = false;

    bool operator==(const Style&) const = default;
};

/// The styles widgets start from.
struct Theme {
    Style tabActive;    ///< the selected tab's name
    Style tabInactive;  ///< every other tab's name
    Style blockTitle;   ///< a widget frame's title
    Style blockBorder;  ///< a widget frame's border lines
};

/// The toolkit's own theme: the active tab red, everything else white, all on the terminal's
/// default background.
Theme defaultTheme();

}  // namespace quillmoor::platform::dash
