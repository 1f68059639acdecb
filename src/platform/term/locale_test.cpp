// Tests of the UTF-8 codeset test and the locale guard.
#include "platform/term/locale.hpp"

#include <gtest/gtest.h>
#include <langinfo.h>

#include <clocale>
#include <cstdlib>

namespace quillmoor::platform::term {
namespace {

// Checks the codeset name matcher against a table of spellings, then drives one LocaleGuard
// through its fallback, an early restore and a repeated one. The second test changes process-wide
// state, the locale and LC_ALL, so it ends by putting the locale back and unsetting the variable.
TEST(LocaleTest, RecognisesUtf8CodesetNamesOnly) {
    struct Case {
        const char* codeset;
        bool utf8;
    };
    const Case cases[] = {
        {"UTF-8", true},           {"utf-8", true},       {"utf8", true},    {"UTF8", true},
        {"ANSI_X3.4-1968", false}, {"ISO-8859-1", false}, {"UTF-16", false}, {"", false},
        {"UTF-8x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isUtf8Codeset(c.codeset), c.utf8) << c.codeset;
}

TEST(LocaleTest, FallsBackToUtf8AndRestoresThePreviousLocaleOnce) {
    // Copied into a string because later setlocale calls may overwrite the buffer behind the
    // returned pointer.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // The guard reads the environment through setlocale with an empty name, and LC_ALL outranks
    // the other locale variables there.
    setenv("LC_ALL", "C", 1);
    {
        LocaleGuard guard;
        EXPECT_TRUE(isUtf8Codeset(nl_langinfo(CODESET))) << nl_langinfo(CODESET);
        EXPECT_TRUE(guard.utf8());
        guard.restore();
        EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
        // A second restore (and the destructor) must not undo a change made since.
        std::setlocale(LC_ALL, "C.UTF-8");
        guard.restore();
        EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C.UTF-8");
    }
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C.UTF-8");
    std::setlocale(LC_ALL, before.c_str());
    unsetenv("LC_ALL");
}

}  // namespace
}  // namespace quillmoor::platform::term
