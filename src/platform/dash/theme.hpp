// Colours and styles of the dashboard widgets, and the theme they are taken from.
#pragma once

namespace quillmoor::platform::dash {

/// A terminal colour: `Default` is the terminal's own colour, the others the eight basic ones.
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
};

/// How one piece of a widget is drawn.
struct Style {
    Colour fg = Colour::Default;
    Colour bg = Colour::Default;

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
