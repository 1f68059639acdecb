// Tests of the glyph sets and of choosing one by the environment's locale.
#include "platform/dash/glyphs.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/text/display.hpp"

namespace quillmoor::platform::dash {
namespace {

TEST(GlyphsTest, EverySetHoldsSingleCellCharactersAndTheAsciiSetOnlyAscii) {
    for (const Glyphs* g : {&unicodeGlyphs(), &asciiGlyphs()}) {
        SCOPED_TRACE(g->unicode ? "unicode" : "ascii");
        std::vector<std::string_view> all = {g->horizontal, g->vertical,    g->topLeft,  g->topRight,
                                             g->bottomLeft, g->bottomRight, g->ellipsis, g->barEmpty,
                                             g->moreAbove,  g->moreBelow,   g->separator};
        all.insert(all.end(), g->eighths.begin(), g->eighths.end());
        for (std::string_view s : all) {
            // Drawing code places glyphs by column, so one that took two cells or none would shift
            // everything after it.
            EXPECT_EQ(text::textCells(s), 1) << s;
            if (g->unicode) continue;
            // The bounds leave out the blank and DEL. A byte of a multi-byte character fails
            // whether char is signed or not: it is either negative or above 0x7F.
            for (char ch : s) EXPECT_TRUE(ch > 0x20 && ch < 0x7F) << s;
        }
    }
    // Entry i stands for i + 1 eighths, so index 7 is the full cell and index 0 the thinnest one.
    EXPECT_EQ(unicodeGlyphs().eighths[7], "█");
    EXPECT_EQ(unicodeGlyphs().eighths[0], "▏");
    EXPECT_EQ(unicodeGlyphs().ellipsis, "…");
    EXPECT_EQ(asciiGlyphs().ellipsis, "~");
    // Addresses are compared because glyphsFor hands out the shared static sets, not copies.
    EXPECT_EQ(&glyphsFor(true), &unicodeGlyphs());
    EXPECT_EQ(&glyphsFor(false), &asciiGlyphs());
}

// Cases set all three variables, a null meaning unset, so nothing leaks in from the machine or the
// case before. They also pin the precedence: LC_ALL beats LC_CTYPE, which beats LANG.
TEST(GlyphsTest, TheEnvironmentsLocaleChoosesTheSet) {
    struct Saved {
        // The value is copied because the pointer from getenv may not outlive later setenv calls,
        // and the flag keeps an unset variable apart from an empty one.
        const char* name;
        std::string value;
        bool set;
    };
    std::vector<Saved> saved;
    // This order must match that of the values array below, which is paired with it by index.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(name);
        saved.push_back({name, v ? v : "", v != nullptr});
    }
    const struct {
        const char* lcAll;
        const char* lcCtype;
        const char* lang;
        bool utf8;
    } cases[] = {
        {nullptr, nullptr, "C", false},
        {nullptr, nullptr, nullptr, false},
        {nullptr, nullptr, "C.UTF-8", true},
        {nullptr, "C.UTF-8", "C", true},
        {"C", "C.UTF-8", "C.UTF-8", false},
        {"POSIX", nullptr, nullptr, false},
        // Named but not installed: the name decides.
        {nullptr, nullptr, "xx_NOWHERE.UTF-8", true},
        {nullptr, "xx_NOWHERE.utf8", "C", true},
        {nullptr, nullptr, "xx_NOWHERE.ISO-8859-1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.lcAll ? c.lcAll : "-") << " " << (c.lcCtype ? c.lcCtype : "-")
                                          << " " << (c.lang ? c.lang : "-"));
        const char* values[] = {c.lcAll, c.lcCtype, c.lang};
        for (std::size_t i = 0; i < 3; ++i) {
            if (values[i])
                setenv(saved[i].name, values[i], 1);
            else
                unsetenv(saved[i].name);
        }
        EXPECT_EQ(environmentIsUtf8(), c.utf8);
    }
    // The variables belong to the whole process, so they are put back for later tests. The checks
    // above use EXPECT, which does not leave the test on a failure, so this loop is still reached.
    for (const Saved& s : saved) {
        if (s.set)
            setenv(s.name, s.value.c_str(), 1);
        else
            unsetenv(s.name);
    }
}

}  // namespace
}  // namespace quillmoor::platform::dash
