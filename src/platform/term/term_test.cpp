// Raw mode and its guard, the window size query and the resize self-pipe, on real pseudo-terminals.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "child.hpp"
#include "platform/term/raw_mode.hpp"
#include "platform/term/signal_pipe.hpp"
#include "platform/term/window_size.hpp"
#include "pty_pair.hpp"
#include "terminal_modes.hpp"

namespace quillmoor::platform::term {
namespace {

using quillmoor::testing::OutputPipe;
using quillmoor::testing::PtyPair;
using quillmoor::testing::sameModes;

// A pseudo-terminal pair and a pipe standing in for the output.
struct Fixture {
    // Rows come first, then columns; the window size test reads them back as 30 and 100.
    PtyPair pty{30, 100};
    OutputPipe out;
};

TEST(RawModeGuard, SetsRawModeHidesCursorAndRestoresOnce) {
    Fixture f;
    termios before = f.pty.modes();
    ASSERT_TRUE(before.c_lflag & ECHO);
    // The pipe's read end is listed first to show that acquire passes over a descriptor that is no
    // terminal.
    auto guard = RawModeGuard::acquire(f.out.writeFd(), {f.out.readFd(), f.pty.slave()});
    ASSERT_TRUE(guard) << guard.error();
    EXPECT_EQ(guard.value()->terminalFd(), f.pty.slave());
    EXPECT_EQ(f.out.take(), "\x1b[?25l");

    termios raw = f.pty.modes();
    EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN));
    EXPECT_FALSE(raw.c_iflag & (IXON | ICRNL | BRKINT | ISTRIP));
    EXPECT_TRUE(raw.c_oflag & OPOST);
    // The whole output flag word must match, not just OPOST, since rawModeOf leaves it alone.
    EXPECT_EQ(raw.c_oflag, before.c_oflag);
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_cc[VTIME], 0);

    guard.value()->restore();
    EXPECT_EQ(f.out.take(), "\x1b[?25h");
    EXPECT_TRUE(sameModes(f.pty.modes(), before));
    guard.value()->restore();
    guard.value().reset();  // the destructor restores too, but only once in all
    // Empty because the earlier take() already consumed the one show-cursor sequence, and neither
    // later restore wrote another.
    EXPECT_EQ(f.out.take(), "");
}

TEST(RawModeGuard, DestructorRestores) {
    Fixture f;
    termios before = f.pty.modes();
    {
        auto guard = RawModeGuard::acquire(f.out.writeFd(), {f.pty.slave()});
        ASSERT_TRUE(guard);
        EXPECT_FALSE(sameModes(f.pty.modes(), before));
    }
    EXPECT_TRUE(sameModes(f.pty.modes(), before));
    // Both sequences are read together after the guard is gone, which also checks their order:
    // hide, then show.
    EXPECT_EQ(f.out.take(), "\x1b[?25l\x1b[?25h");
}

TEST(RawModeGuard, NoTerminalIsAnErrorAndWritesNothing) {
    Fixture f;
    // Both pipe ends and the invalid -1 fail isatty, so acquire returns before it arms the signals
    // or writes the hide sequence.
    auto guard = RawModeGuard::acquire(f.out.writeFd(), {f.out.readFd(), f.out.writeFd(), -1});
    ASSERT_FALSE(guard);
    EXPECT_FALSE(guard.error().empty());
    EXPECT_EQ(f.out.take(), "");
}

TEST(RawModeGuard, FatalSignalRestoresTheModeBeforeDying) {
    Fixture f;
    termios before = f.pty.modes();
    // Run in a child because the signal must really end a process. The terminal and the pipe are
    // shared with it, so the parent can inspect what it left behind.
    const int status = quillmoor::testing::runInChild([&] {
        auto guard = RawModeGuard::acquire(f.out.writeFd(), {f.pty.slave()});
        // Exit codes 3 and 4 tell a failed acquire from a survived signal; the assertion below
        // prints the code.
        if (!guard) _exit(3);
        raise(SIGTERM);
        _exit(4);  // not reached: SIGTERM's default action ends the process
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_TRUE(sameModes(f.pty.modes(), before));
    EXPECT_EQ(f.out.take(), "\x1b[?25l\x1b[?25h");
}

TEST(WindowSize, ReadsATerminalAndRefusesAPipe) {
    Fixture f;
    auto size = windowSize(f.pty.slave());
    ASSERT_TRUE(size) << size.error();
    EXPECT_EQ(size.value().columns, 100);
    EXPECT_EQ(size.value().rows, 30);

    auto failed = windowSize(f.out.writeFd());
    ASSERT_FALSE(failed);
    // TIOCGWINSZ on a pipe fails with ENOTTY, whose text follows the prefix that windowSize adds.
    EXPECT_EQ(failed.error(), "window size: inappropriate ioctl for device");
}

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    // The zero timeout makes poll report the state at this moment, so the checks for an unreadable
    // descriptor do not wait.
    return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

TEST(SignalPipe, SignalMakesTheDescriptorReadableUntilDrained) {
    struct sigaction before {};
    sigaction(SIGWINCH, nullptr, &before);
    {
        auto watcher = SignalPipe::start({SIGWINCH});
        ASSERT_TRUE(watcher) << watcher.error();
        int fd = watcher.value()->fd();
        EXPECT_FALSE(readable(fd));
        raise(SIGWINCH);
        // raise returns only after the handler has run, so both bytes are in the pipe before the
        // next check; drain() must fold them into one entry.
        raise(SIGWINCH);
        EXPECT_TRUE(readable(fd));
        EXPECT_EQ(watcher.value()->drain(), std::vector<int>{SIGWINCH});
        EXPECT_FALSE(readable(fd));
        EXPECT_TRUE(watcher.value()->drain().empty());
    }
    struct sigaction after {};
    sigaction(SIGWINCH, nullptr, &after);
    // The inner scope has destroyed the pipe by now, so the handler seen before it must be back.
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace quillmoor::platform::term
