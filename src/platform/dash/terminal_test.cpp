// The dashboard toolkit's hold on a terminal: what it switches on, and that it all goes off.
#include "platform/dash/terminal.hpp"

#include <gtest/gtest.h>
#include <termios.h>

#include <string>

#include "pty_pair.hpp"
#include "terminal_modes.hpp"

namespace quillmoor::platform::dash {
namespace {

using quillmoor::testing::sameModes;

// Runs Terminal against a pseudo-terminal, so that the tests can read the bytes it writes and the
// modes it sets without touching the real one. One test follows a start and shutdown; the other
// expects a start to be refused.
class TerminalTest : public quillmoor::testing::PtyTest {};

TEST_F(TerminalTest, StartSwitchesTheDashboardModesOnAndShutdownOff) {
    // Taken before the start, as the reference for the modes after shutdown.
    const termios before = pty.modes();
    auto started = Terminal::start(pty.path());
    // Stops the test here on failure, before value() is dereferenced.
    ASSERT_TRUE(started.ok()) << started.error();
    Terminal& terminal = *started.value();
    EXPECT_TRUE(terminal.isOpen());
    const std::string opening = pty.take();
    // Alternate screen, keypad, hidden cursor, cleared screen, mouse reporting.
    for (const char* seq : {"\x1b[?1049h", "\x1b[?1h\x1b=", "\x1b[?25l", "\x1b[H\x1b[2J", "\x1b[?1006;1000h"})
        EXPECT_NE(opening.find(seq), std::string::npos)
            << ::testing::PrintToString(seq) << " in " << ::testing::PrintToString(opening);

    terminal.shutdown();
    EXPECT_FALSE(terminal.isOpen());
    const std::string closing = pty.take();
    // Each sequence is searched for separately, so their order is not checked.
    for (const char* seq : {"\x1b[?25h", "\x1b[?1006;1000l", "\x1b[?1l\x1b>", "\x1b[?1049l"})
        EXPECT_NE(closing.find(seq), std::string::npos)
            << ::testing::PrintToString(seq) << " in " << ::testing::PrintToString(closing);
    EXPECT_TRUE(sameModes(pty.modes(), before));
}

TEST_F(TerminalTest, ATerminalThatCannotAddressTheCursorIsRefused) {
    // Must come before the start, which takes the terminal type from TERM.
    setenv("TERM", "dumb", 1);
    auto started = Terminal::start(pty.path());
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error(), "terminal type \"dumb\" cannot move the cursor");
}

}  // namespace
}  // namespace quillmoor::platform::dash
