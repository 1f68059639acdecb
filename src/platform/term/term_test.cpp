// Raw mode and its guard, the window size query and the resize self-pipe, on real pseudo-terminals.
#include "platform/term/raw_mode.hpp"
#include "platform/term/resize_watcher.hpp"
#include "platform/term/window_size.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace quillmoor::platform::term {
namespace {

// A pseudo-terminal pair and a pipe standing in for the output.
struct Fixture {
    int master = -1, slave = -1;
    int outRead = -1, outWrite = -1;
    Fixture() {
        winsize ws{};
        ws.ws_col = 100;
        ws.ws_row = 30;
        if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
        int p[2];
        if (pipe2(p, O_NONBLOCK) != 0) throw std::runtime_error("pipe");
        outRead = p[0];
        outWrite = p[1];
    }
    ~Fixture() {
        for (int fd : {master, slave, outRead, outWrite}) close(fd);
    }
    std::string output() const {
        std::string s;
        char buf[256];
        ssize_t n;
        while ((n = read(outRead, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
        return s;
    }
    termios modes() const {
        termios t{};
        tcgetattr(slave, &t);
        return t;
    }
};

bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST(RawModeGuard, SetsRawModeHidesCursorAndRestoresOnce) {
    Fixture f;
    termios before = f.modes();
    ASSERT_TRUE(before.c_lflag & ECHO);
    auto guard = RawModeGuard::acquire(f.outWrite, {f.outRead, f.slave});
    ASSERT_TRUE(guard) << guard.error();
    EXPECT_EQ(guard.value()->terminalFd(), f.slave);
    EXPECT_EQ(f.output(), "\x1b[?25l");

    termios raw = f.modes();
    EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN));
    EXPECT_FALSE(raw.c_iflag & (IXON | ICRNL | BRKINT | ISTRIP));
    EXPECT_TRUE(raw.c_oflag & OPOST);
    EXPECT_EQ(raw.c_oflag, before.c_oflag);
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_cc[VTIME], 0);

    guard.value()->restore();
    EXPECT_EQ(f.output(), "\x1b[?25h");
    EXPECT_TRUE(sameModes(f.modes(), before));
    guard.value()->restore();
    guard.value().reset();  // the destructor restores too, but only once in all
    EXPECT_EQ(f.output(), "");
}

TEST(RawModeGuard, DestructorRestores) {
    Fixture f;
    termios before = f.modes();
    {
        auto guard = RawModeGuard::acquire(f.outWrite, {f.slave});
        ASSERT_TRUE(guard);
        EXPECT_FALSE(sameModes(f.modes(), before));
    }
    EXPECT_TRUE(sameModes(f.modes(), before));
    EXPECT_EQ(f.output(), "\x1b[?25l\x1b[?25h");
}

TEST(RawModeGuard, NoTerminalIsAnErrorAndWritesNothing) {
    Fixture f;
    auto guard = RawModeGuard::acquire(f.outWrite, {f.outRead, f.outWrite, -1});
    ASSERT_FALSE(guard);
    EXPECT_FALSE(guard.error().empty());
    EXPECT_EQ(f.output(), "");
}

TEST(RawModeGuard, FatalSignalRestoresTheModeBeforeDying) {
    Fixture f;
    termios before = f.modes();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        auto guard = RawModeGuard::acquire(f.outWrite, {f.slave});
        if (!guard) _exit(3);
        raise(SIGTERM);
        _exit(4);  // not reached: SIGTERM's default action ends the process
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_TRUE(sameModes(f.modes(), before));
    EXPECT_EQ(f.output(), "\x1b[?25l\x1b[?25h");
}

TEST(WindowSize, ReadsATerminalAndRefusesAPipe) {
    Fixture f;
    auto size = windowSize(f.slave);
    ASSERT_TRUE(size) << size.error();
    EXPECT_EQ(size.value().columns, 100);
    EXPECT_EQ(size.value().rows, 30);

    auto failed = windowSize(f.outWrite);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "window size: inappropriate ioctl for device");
}

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

TEST(ResizeWatcher, SignalMakesTheDescriptorReadableUntilDrained) {
    struct sigaction before{};
    sigaction(SIGWINCH, nullptr, &before);
    {
        auto watcher = ResizeWatcher::start();
        ASSERT_TRUE(watcher) << watcher.error();
        int fd = watcher.value()->fd();
        EXPECT_FALSE(readable(fd));
        raise(SIGWINCH);
        raise(SIGWINCH);
        EXPECT_TRUE(readable(fd));
        EXPECT_TRUE(watcher.value()->drain());
        EXPECT_FALSE(readable(fd));
        EXPECT_FALSE(watcher.value()->drain());
    }
    struct sigaction after{};
    sigaction(SIGWINCH, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace quillmoor::platform::term
