// Terminal foreground colours: the output's colour capability, palette fitting, SGR sequences.
#include "platform/color/color.hpp"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/text/ascii.hpp"

namespace quillmoor::platform::color {

namespace {

std::string_view envOrEmpty(const char* name) {
    const char* v = std::getenv(name);
    // A string_view must not be built from a null pointer, so an unset variable becomes an empty
    // view. The view refers to the environment's own storage and is meant for immediate use.
    return v ? std::string_view(v) : std::string_view();
}

struct Lab {
    double l, a, b;
};

double linearised(std::uint8_t channel) {
    double c = channel / 255.0;
    // Undoes the sRGB curve: a straight line near black, a power above it. Channel 128 is about
    // 0.502 and becomes about 0.216.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double labCurve(double t) {
    constexpr double delta = 6.0 / 29.0;
    // The cube root gives way to a straight line for small values; both branches give 6/29 at the
    // switch, so there is no jump.
    return t > delta * delta * delta ? std::cbrt(t) : t / (3.0 * delta * delta) + 4.0 / 29.0;
}

Lab toLab(std::array<std::uint8_t, 3> rgb) {
    double r = linearised(rgb[0]), g = linearised(rgb[1]), b = linearised(rgb[2]);
    double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
    // D65 reference white.
    double fx = labCurve(x / 0.95047), fy = labCurve(y / 1.0), fz = labCurve(z / 1.08883);
    // For white all three ratios are about 1, which gives a lightness of 100 and both colour axes
    // near 0.
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

// The position is the palette number, so the order must stay: paletteRgb indexes it directly and
// nearestBasic returns positions in it.
constexpr std::array<std::array<std::uint8_t, 3>, 16> basicColors{{
    {0x00, 0x00, 0x00},
    {0x80, 0x00, 0x00},
    {0x00, 0x80, 0x00},
    {0x80, 0x80, 0x00},
    {0x00, 0x00, 0x80},
    {0x80, 0x00, 0x80},
    {0x00, 0x80, 0x80},
    {0xc0, 0xc0, 0xc0},
    {0x80, 0x80, 0x80},
    {0xff, 0x00, 0x00},
    {0x00, 0xff, 0x00},
    {0xff, 0xff, 0x00},
    {0x00, 0x00, 0xff},
    {0xff, 0x00, 0xff},
    {0x00, 0xff, 0xff},
    {0xff, 0xff, 0xff},
}};

// A colour number in plain decimal digits from 0 to 255, or -1.
int parseColor(std::string_view text) {
    // The limit of three digits also keeps n at 999 or less, so the sum below cannot overflow.
    if (text.empty() || text.size() > 3) return -1;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n <= 255 ? n : -1;
}

std::string basicCode(int k) { return std::to_string(k < 8 ? 30 + k : 90 + (k - 8)); }

}  // namespace

Capability detectCapability(bool outputIsTerminal, std::string_view colorterm, std::string_view term) {
    if (!outputIsTerminal) return Capability::NoColor;
    std::string ct = text::asciiLower(colorterm);
    if (ct == "yes" || ct == "true") return Capability::Palette256;
    if (ct == "24bit" || ct == "truecolor") {
        // A screen-family TERM with a suffix names what the multiplexer passes on; trust it.
        bool screenVariant = term.starts_with("screen") && term.size() > 6;
        // A plain "screen" is six characters and still counts as true colour;
        // "screen.xterm-256color" falls through to the TERM tests and gets the 256-colour palette.
        if (!screenVariant) return Capability::TrueColor;
    }
    // Must come before the next test, because "256color" also contains "color".
    if (term.find("256color") != std::string_view::npos) return Capability::Palette256;
    if (term.find("color") != std::string_view::npos) return Capability::Basic16;
    return Capability::NoColor;
}

Capability stdoutCapability() {
    return detectCapability(::isatty(STDOUT_FILENO) == 1, envOrEmpty("COLORTERM"), envOrEmpty("TERM"));
}

// The index is not checked here; fitToTerminal and foregroundCode turn away values outside 0 to
// 255 before they reach it.
std::array<std::uint8_t, 3> paletteRgb(int index) {
    if (index < 16) return basicColors[static_cast<std::size_t>(index)];
    if (index < 232) {
        static constexpr std::uint8_t levels[6] = {0, 95, 135, 175, 215, 255};
        // The number is read as three base-6 digits. Entry 79 gives 63, with digits 1, 4 and 3,
        // hence 95, 215, 175.
        int n = index - 16;
        return {levels[n / 36], levels[(n / 6) % 6], levels[n % 6]};
    }
    // Steps of 10 from 8: entry 236 gives 48, and the last one, 255, gives 238, which still fits a
    // byte.
    auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {grey, grey, grey};
}

int nearestBasic(int index) {
    Lab target = toLab(paletteRgb(index));
    int best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int k = 0; k < 16; ++k) {
        Lab c = toLab(basicColors[static_cast<std::size_t>(k)]);
        double d = std::sqrt((c.l - target.l) * (c.l - target.l) + (c.a - target.a) * (c.a - target.a) +
                             (c.b - target.b) * (c.b - target.b));
        if (d < bestDistance) {  // strict: a tie keeps the lower entry
            best = k;
            bestDistance = d;
        }
    }
    return best;
}

FittedColor fitToTerminal(int palette, int colours) {
    if (palette < 0 || palette > 255 || colours < 8) return {};
    if (colours >= 256) return {palette, false};
    // Reduction to sixteen comes before the dark form below: on 8 colours, 196 first becomes 9,
    // then 1 with bright set.
    if (palette >= 16) palette = nearestBasic(palette);
    if (colours < 16 && palette >= 8) return {palette - 8, true};
    return {palette, false};
}

std::string foregroundCode(Capability capability, std::string_view color) {
    int n = parseColor(color);
    if (n < 0 || capability == Capability::NoColor) return {};
    // Basic colours use the short codes at every capability that has colour, so 12 gives "94" even
    // with the full palette.
    if (n < 16) return basicCode(n);
    if (capability == Capability::Basic16) return basicCode(nearestBasic(n));
    return "38;5;" + std::to_string(n);
}

std::string applyCode(std::string_view code, std::string_view text) {
    if (code.empty()) return std::string(text);
    std::string out;
    // The 7 covers the fixed characters: two for ESC[, one for m and four for ESC[0m.
    out.reserve(text.size() + code.size() + 7);
    out += "\x1b[";
    out += code;
    out += 'm';
    out += text;
    out += "\x1b[0m";
    return out;
}

}  // namespace quillmoor::platform::color
