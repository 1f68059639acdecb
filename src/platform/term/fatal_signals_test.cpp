// The fatal-signal registry: restorers run newest first before the process ends by the signal.
#include "platform/term/fatal_signals.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/term/screen_restore.hpp"

namespace quillmoor::platform::term {
namespace {

// A pseudo-terminal whose modes a restorer puts back, and a pipe collecting what restorers write.
struct Fixture {
    int master = -1, slave = -1;
    int outRead = -1, outWrite = -1;
    Fixture() {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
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
    void setModes(const termios& t) const { tcsetattr(slave, TCSANOW, &t); }
};

bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

termios rawish(termios t) {
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG);
    return t;
}

// Runs `body` in a child and gives back its wait status.
int inChild(const std::function<void()>& body) {
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

void (*handlerOf(int sig))(int) {
    struct sigaction current {};
    sigaction(sig, nullptr, &current);
    return current.sa_handler;
}

const int kEndings[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

TEST(FatalSignalGuard, EachEndingSignalRunsTheRestorersNewestFirstThenEndsByTheSignal) {
    for (int sig : kEndings) {
        SCOPED_TRACE(strsignal(sig));
        Fixture f;
        const termios before = f.modes();
        int status = inChild([&] {
            FatalSignalGuard outer;
            if (!outer.arm({f.outWrite, "outer", f.slave, before})) _exit(3);
            f.setModes(rawish(before));
            FatalSignalGuard inner;
            // The inner screen's mode would be put back first, then the outer one's on top.
            if (!inner.arm({f.outWrite, "inner,", f.slave, rawish(before)})) _exit(3);
            raise(sig);
            _exit(4);
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(f.output(), "inner,outer");
        EXPECT_TRUE(sameModes(f.modes(), before));
    }
}

TEST(FatalSignalGuard, CrashSignalsAreCoveredToo) {
    for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        SCOPED_TRACE(strsignal(sig));
        Fixture f;
        int status = inChild([&] {
            FatalSignalGuard guard;
            if (!guard.arm({f.outWrite, "restored", -1, {}})) _exit(3);
            raise(sig);
            _exit(4);
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(f.output(), "restored");
    }
}

TEST(FatalSignalGuard, AReleasedGuardWritesNothingAndPutsTheHandlingBack) {
    Fixture f;
    const termios before = f.modes();
    int status = inChild([&] {
        FatalSignalGuard stays;
        if (!stays.arm({f.outWrite, "stays", -1, {}})) _exit(3);
        {
            FatalSignalGuard gone;
            if (!gone.arm({f.outWrite, "gone", f.slave, before})) _exit(3);
            gone.release();
            gone.release();
        }
        f.setModes(rawish(before));
        raise(SIGTERM);
        _exit(4);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(f.output(), "stays");
    EXPECT_FALSE(sameModes(f.modes(), before));  // the released restorer's mode was not applied

    // Once the last guard is gone, the handling is what it was before the first one.
    status = inChild([&] {
        std::vector<void (*)(int)> earlier;
        for (int sig : fatalSignals()) earlier.push_back(handlerOf(sig));
        {
            FatalSignalGuard guard;
            if (!guard.arm({f.outWrite, "gone", -1, {}})) _exit(3);
            if (handlerOf(SIGTERM) == SIG_DFL) _exit(5);
        }
        for (std::size_t i = 0; i < earlier.size(); ++i)
            if (handlerOf(fatalSignals()[i]) != earlier[i]) _exit(6);
        raise(SIGTERM);
        _exit(4);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(f.output(), "");
}

void exitSeven(int) { _exit(7); }

TEST(FatalSignalGuard, ReplacesHandlersInstalledAfterItWasMadeAndPutsBackTheEarlierOnes) {
    Fixture f;
    // A library that installs its own handler once the guard has recorded the handling.
    auto library = [] {
        struct sigaction own {};
        own.sa_handler = exitSeven;
        sigemptyset(&own.sa_mask);
        sigaction(SIGINT, &own, nullptr);
    };
    int status = inChild([&] {
        FatalSignalGuard guard;
        library();
        if (!guard.arm({f.outWrite, "ours", -1, {}})) _exit(3);
        raise(SIGINT);
        _exit(4);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_EQ(f.output(), "ours");

    status = inChild([&] {
        FatalSignalGuard guard;
        library();
        if (!guard.arm({f.outWrite, "ours", -1, {}})) _exit(3);
        guard.release();
        _exit(handlerOf(SIGINT) == SIG_DFL ? 0 : 8);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(FatalSignalGuard, AnIgnoredSignalStaysIgnored) {
    Fixture f;
    int status = inChild([&] {
        signal(SIGHUP, SIG_IGN);
        FatalSignalGuard guard;
        if (!guard.arm({f.outWrite, "ours", -1, {}})) _exit(3);
        if (handlerOf(SIGHUP) != SIG_IGN) _exit(5);
        raise(SIGHUP);  // nothing happens
        raise(SIGTERM);
        _exit(4);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(f.output(), "ours");
}

TEST(FatalSignalGuard, ArmingFailsWithoutChangingAnything) {
    Fixture f;
    {
        FatalSignalGuard guard;
        auto tooLong = guard.arm({f.outWrite, std::string(maxRestoreBytes + 1, 'x'), -1, {}});
        ASSERT_FALSE(tooLong);
        EXPECT_FALSE(tooLong.error().empty());
        EXPECT_FALSE(guard.armed());
        EXPECT_EQ(handlerOf(SIGTERM), SIG_DFL);

        ASSERT_TRUE(guard.arm({f.outWrite, std::string(maxRestoreBytes, 'x'), -1, {}}));
        EXPECT_TRUE(guard.armed());
        EXPECT_FALSE(guard.arm({f.outWrite, "twice", -1, {}}));
    }
    EXPECT_EQ(handlerOf(SIGTERM), SIG_DFL);

    std::vector<std::unique_ptr<FatalSignalGuard>> guards;
    for (std::size_t i = 0; i < maxRestorers; ++i) {
        guards.push_back(std::make_unique<FatalSignalGuard>());
        ASSERT_TRUE(guards.back()->arm({f.outWrite, "x", -1, {}})) << i;
    }
    FatalSignalGuard oneTooMany;
    EXPECT_FALSE(oneTooMany.arm({f.outWrite, "x", -1, {}}));
    // A slot given back can be taken again.
    guards.back()->release();
    EXPECT_TRUE(oneTooMany.arm({f.outWrite, "x", -1, {}}));
    oneTooMany.release();
    while (!guards.empty()) guards.pop_back();  // newest first, as screens give terminals back
    EXPECT_EQ(handlerOf(SIGTERM), SIG_DFL);
    EXPECT_EQ(f.output(), "");
}

TEST(EndingSignalsHeld, ASignalWaitsUntilTheGuardIsArmed) {
    Fixture f;
    int status = inChild([&] {
        FatalSignalGuard guard;
        {
            EndingSignalsHeld held;
            raise(SIGTERM);  // held back: the process goes on
            if (write(f.outWrite, "held,", 5) != 5) _exit(3);
            if (!guard.arm({f.outWrite, "restored", -1, {}})) _exit(3);
        }
        _exit(4);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(f.output(), "held,restored");
}

TEST(ScreenRestoreBytes, UndoesWhatWasSwitchedOnInOrder) {
    struct Case {
        ScreenUndo undo;
        std::string bytes;
    };
    const Case cases[] = {
        {{true, "\x1b[?1l\x1b>", "\x1b(B\x1b[m", "\x1b[?1049l", "\x1b[?25h"},
         "\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1006l\x1b[?1l\x1b>\x1b(B\x1b[m\x1b[?1049l\x1b[?25h"},
        {{false, "", "\x1b[0m", "", "\x1b[?25h"}, "\x1b[0m\x1b[?25h"},
        {{false, "", "", "", ""}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(screenRestoreBytes(c.undo), c.bytes);
}

}  // namespace
}  // namespace quillmoor::platform::term
