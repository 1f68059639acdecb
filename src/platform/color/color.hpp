// Terminal foreground colours: the output's colour capability, palette fitting, SGR sequences.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillmoor::platform::color {

/// How many colours the terminal on an output can show.
enum class Capability { NoColor, Basic16, Palette256, TrueColor };

/// The capability from whether the output is a terminal and the values of COLORTERM and TERM
/// (empty when unset).
Capability detectCapability(bool outputIsTerminal, std::string_view colorterm, std::string_view term);

/// The capability of standard output, from isatty and the environment.
Capability stdoutCapability();

/// The sRGB value of a 256-colour palette entry (0..255).
std::array<std::uint8_t, 3> paletteRgb(int index);

/// The basic colour (0..15) nearest to a palette entry by the CIE 1976 difference in L*a*b*;
/// on a tie the lower entry wins.
int nearestBasic(int index);

/// A palette entry as a terminal with fewer colours shows it: `index` is what to ask the
/// terminal for (-1: its default colour), `bright` that the entry was the bright form of a basic
/// colour the terminal has only in its dark form (a caller may stand in bold for it).
struct FittedColor {
    int index = -1;
    bool bright = false;
    bool operator==(const FittedColor&) const = default;
};

/// Fits palette entry `palette` (0..255; anything else is the default colour) to a terminal
/// with `colours` colours: kept with 256 or more; above 15, the nearest basic colour with fewer;
/// bright basic colours become their dark form (`bright` set) with fewer than 16; the default
/// colour with fewer than 8, where a palette cannot be counted on.
FittedColor fitToTerminal(int palette, int colours);

/// The SGR parameter for a foreground colour given as decimal text ("79", "5"), fitted to the
/// capability: "38;5;n" for a palette entry, "30".."37" / "90".."97" for a basic colour, and ""
/// when there is no colour or the text is not a colour number from 0 to 255.
std::string foregroundCode(Capability capability, std::string_view color);

/// `text` between ESC[<code>m and ESC[0m; unchanged for an empty code.
std::string applyCode(std::string_view code, std::string_view text);

}  // namespace quillmoor::platform::color
