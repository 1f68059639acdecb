// Tests of reading string capabilities from a loaded terminal description.
#include "platform/term/terminfo.hpp"

#include <curses.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <term.h>
#include <unistd.h>

#include <string>

namespace quillmoor::platform::term {
namespace {

TEST(StringCapability, GivesTheStringOrEmptyForAbsentAndNonStringCapabilities) {
    const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int status = 0;
    ASSERT_EQ(setupterm("xterm", fd, &status), OK) << "status " << status;

    struct Case {
        const char* name;
        std::string value;
    };
    const Case cases[] = {
        {"rmkx", "\x1b[?1l\x1b>"},
        {"cnorm", "\x1b[?12l\x1b[?25h"},
        {"tsl", ""},          // a string capability xterm does not have
        {"cols", ""},         // a number, not a string
        {"km", ""},           // a flag, not a string
        {"no-such-cap", ""},  // not a capability at all
    };
    for (const auto& c : cases) {
        const std::string_view got = stringCapability(c.name);
        EXPECT_EQ(got, c.value) << c.name;
        // Callers pass a found string back to curses as a C string.
        if (!got.empty()) {
            EXPECT_EQ(got.data()[got.size()], '\0') << c.name;
        }
    }

    del_curterm(cur_term);
    ::close(fd);
}

}  // namespace
}  // namespace quillmoor::platform::term
