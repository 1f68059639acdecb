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

/// The SGR parameter for a foreground colour given as decimal text ("79", "5"), fitted to the
/// capability: "38;5;n" for a palette entry, "30".."37" / "90".."97" for a basic colour, and ""
/// when there is no colour or the text is not a colour number from 0 to 255.
std::string foregroundCode(Capability capability, std::string_view color);

/// `text` between ESC[<code>m and ESC[0m; unchanged for an empty code.
std::string applyCode(std::string_view code, std::string_view text);

}  // namespace quillmoor::platform::color
