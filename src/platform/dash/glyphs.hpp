// The characters widgets draw frames and bars with: Unicode ones, or plain ASCII for a terminal
// whose locale is not UTF-8.
#pragma once

#include <array>
#include <string_view>

namespace quillmoor::platform::dash {

/// One set of drawing characters, each the UTF-8 text of one single-cell character.
struct Glyphs {
    bool unicode;                 ///< false for the ASCII set
    std::string_view horizontal;  ///< frame line across
    std::string_view vertical;    ///< frame line down
    std::string_view topLeft, topRight, bottomLeft, bottomRight;
    std::string_view ellipsis;  ///< marks text cut short
    /// A bar cell filled by 1/8 to 8/8; the ASCII set has no partial cells, so every entry there
    /// is the full one and bars round to whole cells.
    std::array<std::string_view, 8> eighths;
    std::string_view barEmpty;   ///< the unfilled part of a gauge's bar
    std::string_view moreAbove;  ///< rows cut off above
    std::string_view moreBelow;  ///< rows cut off below
    std::string_view separator;  ///< between tabs
};

/// Box drawing, block elements and "…".
const Glyphs& unicodeGlyphs();
/// + - | # and "~".
const Glyphs& asciiGlyphs();
/// The Unicode set when `utf8`, else the ASCII one.
const Glyphs& glyphsFor(bool utf8);

/// True when the locale the environment names for characters (LC_ALL, LC_CTYPE, LANG) encodes
/// UTF-8. It reads the environment, not the locale in force, which the terminal toolkit switches
/// to a UTF-8 one while it holds the terminal; LANG=C or an unset environment gives false. A
/// locale that is named but not installed is judged by its name ("xx_YY.UTF-8").
bool environmentIsUtf8();

}  // namespace quillmoor::platform::dash
