// Colour capability detection, palette fitting and the foreground sequences.
#include "platform/color/color.hpp"

#include <gtest/gtest.h>

namespace quillmoor::platform::color {
namespace {

// One combination of inputs to detectCapability with the result expected for it; empty strings
// stand for unset variables.
struct CapabilityCase {
    bool tty;
    const char* colorterm;
    const char* term;
    Capability want;
};

TEST(DetectCapability, FollowsTermAndColorterm) {
    // The first row shows that an output which is no terminal overrides both variables. COLORTERM
    // is matched in any case and can outrank even a "dumb" TERM, but an unrecognised value such as
    // "1" leaves the decision to TERM. The screen rows differ only in what follows the prefix,
    // which is what decides between true colour and the TERM tests.
    const CapabilityCase cases[] = {
        {false, "truecolor", "xterm-256color", Capability::NoColor},
        {true, "", "xterm", Capability::NoColor},
        {true, "", "", Capability::NoColor},
        {true, "", "xterm-256color", Capability::Palette256},
        {true, "", "xterm-color", Capability::Basic16},
        {true, "", "XTERM-COLOR", Capability::NoColor},  // TERM is compared with its case
        {true, "", "xterm-256COLOR", Capability::NoColor},
        {true, "TrueColor", "xterm", Capability::TrueColor},
        {true, "24BIT", "dumb", Capability::TrueColor},
        {true, "truecolor", "screen.xterm-256color", Capability::Palette256},
        {true, "truecolor", "screen-color", Capability::Basic16},
        {true, "truecolor", "screen-x", Capability::NoColor},
        {true, "truecolor", "screen", Capability::TrueColor},
        {true, "yes", "xterm", Capability::Palette256},
        {true, "TRUE", "screen.xterm", Capability::Palette256},
        {true, "1", "xterm-color", Capability::Basic16},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detectCapability(c.tty, c.colorterm, c.term), c.want)
            << "tty=" << c.tty << " COLORTERM=" << c.colorterm << " TERM=" << c.term;
    }
}

TEST(PaletteRgb, CubeAndGreys) {
    // Below 16 the value comes from the basic table; the later lines check both ends of the cube
    // (16 and 231) and of the grey ramp (232 and 255), where an offset error would show.
    EXPECT_EQ(paletteRgb(7), (std::array<std::uint8_t, 3>{0xc0, 0xc0, 0xc0}));
    EXPECT_EQ(paletteRgb(16), (std::array<std::uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(paletteRgb(79), (std::array<std::uint8_t, 3>{95, 215, 175}));
    // 212 less 16 is 196, with base-6 digits 5, 2 and 4, which select 255, 135 and 215.
    EXPECT_EQ(paletteRgb(212), (std::array<std::uint8_t, 3>{255, 135, 215}));
    EXPECT_EQ(paletteRgb(231), (std::array<std::uint8_t, 3>{255, 255, 255}));
    EXPECT_EQ(paletteRgb(232), (std::array<std::uint8_t, 3>{8, 8, 8}));
    EXPECT_EQ(paletteRgb(236), (std::array<std::uint8_t, 3>{48, 48, 48}));
    EXPECT_EQ(paletteRgb(255), (std::array<std::uint8_t, 3>{238, 238, 238}));
}

TEST(NearestBasic, FitsPaletteEntriesByLabDistance) {
    // Entries 196, 46 and 21 have exactly the same RGB values as basic colours 9, 10 and 12, so
    // their distance is 0. Others, such as 79 and 212, have no exact match and depend on the Lab
    // calculation.
    const std::pair<int, int> cases[] = {
        {79, 14}, {212, 5}, {236, 0},  {241, 8}, {16, 0},  {196, 9},
        {46, 10}, {21, 12}, {231, 15}, {244, 8}, {250, 7},
    };
    for (auto [entry, want] : cases) EXPECT_EQ(nearestBasic(entry), want) << "entry " << entry;
    // The sixteen colours all differ, so each is its own single nearest match at distance 0.
    for (int k = 0; k < 16; ++k) EXPECT_EQ(nearestBasic(k), k);
}

TEST(FitToTerminal, ColoursComeDownToWhatTheTerminalHas) {
    struct Case {
        int palette, colours;
        FittedColor want;
    };
    // The rows with -1 and 256 on 256 colours show that the range check comes before entries are
    // kept unchanged. With fewer than 8 colours even a basic entry falls back to the default, and
    // 88 colours are treated like 16, so 79 becomes 14.
    const Case cases[] = {
        {8, 256, {8, false}},     {15, 16, {15, false}},   {3, 8, {3, false}},
        {8, 8, {0, true}},        {11, 8, {3, true}},      {15, 8, {7, true}},
        {196, 256, {196, false}}, {196, 16, {9, false}},  // pure red is the bright basic red
        {196, 8, {1, true}},      {232, 8, {0, false}},   // the darkest grey is black
        {255, 16, {15, false}},   {21, 8, {4, true}},     // the lightest grey; pure blue
        {79, 88, {14, false}},                            // between 16 and 256: fitted too
        {-1, 256, {-1, false}},   {256, 256, {-1, false}}, {1, 0, {-1, false}},
        {1, 2, {-1, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fitToTerminal(c.palette, c.colours), c.want) << c.palette << " on " << c.colours;
}

TEST(ForegroundCode, FitsTheColourToTheCapability) {
    struct Case {
        Capability cap;
        const char* color;
        const char* want;
    };
    // With sixteen colours the entry is first fitted and then coded: 79 becomes 14 and so "96",
    // while 212 becomes 5 and so "35". The last rows are refused for different reasons: no digits,
    // a value above 255, a sign, and a letter after a digit.
    const Case cases[] = {
        {Capability::Palette256, "79", "38;5;79"},
        {Capability::TrueColor, "212", "38;5;212"},
        {Capability::Palette256, "236", "38;5;236"},
        {Capability::TrueColor, "241", "38;5;241"},
        {Capability::Basic16, "79", "96"},
        {Capability::Basic16, "212", "35"},
        {Capability::Basic16, "236", "30"},
        {Capability::Basic16, "241", "90"},
        {Capability::NoColor, "79", ""},
        {Capability::NoColor, "212", ""},
        {Capability::Basic16, "3", "33"},
        {Capability::Palette256, "12", "94"},
        {Capability::Palette256, "", ""},
        {Capability::Palette256, "256", ""},
        {Capability::Palette256, "-1", ""},
        {Capability::Palette256, "7a", ""},
    };
    // The capability is cast to int because a scoped enum has no stream output of its own.
    for (const auto& c : cases)
        EXPECT_EQ(foregroundCode(c.cap, c.color), c.want) << "colour " << c.color << " cap " << int(c.cap);
}

TEST(ApplyCode, WrapsAndCloses) {
    EXPECT_EQ(applyCode("38;5;79", "42"), "\x1b[38;5;79m42\x1b[0m");
    // An empty code adds no reset either, and the percent sign passes through because the text is
    // copied, never used as a format.
    EXPECT_EQ(applyCode("", "plain %s"), "plain %s");
    // Empty text with a code still yields both the opening and the closing sequence.
    EXPECT_EQ(applyCode("35", ""), "\x1b[35m\x1b[0m");
}

}  // namespace
}  // namespace quillmoor::platform::color
