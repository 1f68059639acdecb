// Tests of the home-directory lookup.
#include "platform/sys/home.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

namespace quillmoor::platform::sys {
namespace {

TEST(ChooseHome, Table) {
    using R = Result<std::string>;
    struct Case {
        const char* name;
        const char* home;
        // Holds the answer the fake user database gives; its presence also states that the
        // database has to be consulted.
        std::optional<R> database;  // nullopt: must not be asked
        std::optional<std::string> expected;
        std::string error;
    };
    const Case cases[] = {
        {"HOME set", "/h", std::nullopt, "/h", ""},
        {"HOME kept as written", "/h//x/", std::nullopt, "/h//x/", ""},
        {"relative HOME kept", "rel", std::nullopt, "rel", ""},
        {"HOME empty: user database", "", R::success("/db"), "/db", ""},
        {"HOME unset: user database", nullptr, R::success("/db"), "/db", ""},
        {"user database blank", nullptr, R::success(""), std::nullopt,
         "blank output when reading home directory"},
        {"user database blank after empty HOME", "", R::success(""), std::nullopt,
         "blank output when reading home directory"},
        {"user database fails", nullptr, R::failure("no entry"), std::nullopt, "no entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool asked = false;
        // The callback records that it ran, so the test sees the order of the sources as well as
        // the final answer.
        auto got = chooseHome(c.home, [&] {
            asked = true;
            return c.database ? *c.database : R::failure("should not be asked");
        });
        // With HOME "/h" the flag must stay false; with "" or null it must become true, even in
        // the rows where the database answer is then rejected.
        EXPECT_EQ(asked, c.database.has_value());
        if (c.expected) {
            ASSERT_TRUE(got.ok()) << got.error();
            EXPECT_EQ(got.value(), *c.expected);
        } else {
            ASSERT_FALSE(got.ok());
            EXPECT_EQ(got.error(), c.error);
        }
    }
}

TEST(UserDatabaseHome, CurrentUserAndUnknownUser) {
    // getpwuid returns storage that a later getpwuid may overwrite. The call under test uses
    // getpwuid_r with its own buffer, so pw stays usable for the comparison below.
    const passwd* pw = ::getpwuid(::getuid());
    ASSERT_NE(pw, nullptr);
    auto mine = userDatabaseHome(::getuid());
    ASSERT_TRUE(mine.ok()) << mine.error();
    EXPECT_EQ(mine.value(), pw->pw_dir);

    // The id lies above 2147483647, so the message check also covers unsigned printing: as a
    // signed 32-bit number it would read -294967297.
    const uid_t unknown = 3999999999u;
    ASSERT_EQ(::getpwuid(unknown), nullptr);
    auto none = userDatabaseHome(unknown);
    ASSERT_FALSE(none.ok());
    EXPECT_NE(none.error().find("3999999999"), std::string::npos) << none.error();
}

TEST(HomeDirectory, FirstAnswerIsRemembered) {
    const char* old = std::getenv("HOME");
    // The value is copied because the setenv calls below may invalidate the pointer from getenv;
    // nullopt keeps "unset" distinct from "set but empty".
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("HOME", "/first", 1);
    // An earlier call in this process may already have remembered a directory, which would hide
    // "/first".
    resetHomeDirectory();
    EXPECT_EQ(homeDirectory().value(), "/first");
    ::setenv("HOME", "/second", 1);
    EXPECT_EQ(homeDirectory().value(), "/first");
    resetHomeDirectory();
    EXPECT_EQ(homeDirectory().value(), "/second");
    ::setenv("HOME", "", 1);
    // Without this the remembered "/second" would be returned and the user database never reached.
    resetHomeDirectory();
    auto fromDatabase = homeDirectory();
    ASSERT_TRUE(fromDatabase.ok()) << fromDatabase.error();
    EXPECT_EQ(fromDatabase.value(), ::getpwuid(::getuid())->pw_dir);
    if (saved)
        ::setenv("HOME", saved->c_str(), 1);
    else
        ::unsetenv("HOME");
    // Drops the answer found under the empty HOME, so later callers in this process start from the
    // restored environment.
    resetHomeDirectory();
}

}  // namespace
}  // namespace quillmoor::platform::sys
