// The fatal-signal registry: restorers run newest first before the process ends by the signal.
#include "platform/term/fatal_signals.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "child.hpp"
#include "platform/sys/write_quiet.hpp"
#include "platform/term/screen_restore.hpp"
#include "pty_pair.hpp"
#include "terminal_modes.hpp"

namespace quillmoor::platform::term {
namespace {

using quillmoor::testing::handlerOf;
using quillmoor::testing::OutputPipe;
using quillmoor::testing::PtyPair;
using quillmoor::testing::runInChild;
using quillmoor::testing::sameModes;

// A pseudo-terminal whose modes a restorer puts back, and a pipe collecting what restorers write.
struct Fixture {
    PtyPair pty{0, 0};
    OutputPipe out;
};

// Clearing these flags in a copy gives modes that differ from the original wherever one was set,
// so the tests can see whether a restorer put the old modes back.
termios rawish(termios t) {
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG);
    return t;
}

const int kEndings[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

TEST(FatalSignalGuard, EachEndingSignalRunsTheRestorersNewestFirstThenEndsByTheSignal) {
    for (int sig : kEndings) {
        SCOPED_TRACE(strsignal(sig));
        Fixture f;
        const termios before = f.pty.modes();
        int status = runInChild([&] {
            FatalSignalGuard outer;
            // Exit status 3 means the set-up failed and 4, below, that the signal did not end the
            // child. Either makes WIFSIGNALED false, and the assertion message prints the number.
            if (!outer.arm({f.out.writeFd(), "outer", f.pty.slave(), before})) _exit(3);
            f.pty.setModes(rawish(before));
            FatalSignalGuard inner;
            // The inner screen's mode would be put back first, then the outer one's on top.
            if (!inner.arm({f.out.writeFd(), "inner,", f.pty.slave(), rawish(before)})) _exit(3);
            // The handler runs on this thread before raise returns. It raises the signal again
            // with the default action, which takes effect as the handler returns, so the next line
            // is not reached when all goes well.
            raise(sig);
            _exit(4);
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(f.out.take(), "inner,outer");
        // Both restorers set modes on the same terminal, so the last to run decides. Outer before
        // inner would leave it with echo and line input off.
        EXPECT_TRUE(sameModes(f.pty.modes(), before));
    }
}

// Every signal whose default action ends the process, as signal(7) lists them.
std::vector<int> signalsEndingByDefault() {
    // Written out apart from the lists in the implementation, so a signal dropped there fails here
    // instead of vanishing from both.
    std::vector<int> all = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                            SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                            SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) all.push_back(sig);
    return all;
}

TEST(FatalSignalGuard, EverySignalThatEndsTheProcessByDefaultRestoresFirst) {
    for (int sig : signalsEndingByDefault()) {
        SCOPED_TRACE(strsignal(sig));
        Fixture f;
        int status = runInChild([&] {
            FatalSignalGuard guard;
            // The -1 skips the mode step, so the zeroed modes beside it are never applied.
            if (!guard.arm({f.out.writeFd(), "restored", -1, {}})) _exit(3);
            raise(sig);
            _exit(4);
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(f.out.take(), "restored");
    }
}

TEST(FatalSignalGuard, AFileGrownPastItsLimitRestoresAndEndsByTheSignal) {
    Fixture f;
    char path[] = "/tmp/qm_fsize_XXXXXX";
    const int file = mkstemp(path);
    ASSERT_GE(file, 0);
    // With its name gone the file lives only as long as its descriptors, so nothing is left behind
    // even when an assertion fails. The child writes through the descriptor it inherits.
    unlink(path);
    const int status = runInChild([&] {
        // Set in the child only, since the limit belongs to the process and the tests that follow
        // must not run under it.
        const rlimit small{16, 16};
        if (setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(3);
        FatalSignalGuard guard;
        if (!guard.arm({f.out.writeFd(), "restored", -1, {}})) _exit(3);
        // With 64 bytes against a limit of 16, the first write is cut short and returns 16, which
        // is no error. The second starts at the limit, can store nothing and raises SIGXFSZ.
        const std::string line(64, 'x');
        if (write(file, line.data(), line.size()) < 0) _exit(4);  // stops at the limit
        if (write(file, line.data(), line.size()) < 0) _exit(5);  // past it: SIGXFSZ
        _exit(6);
    });
    close(file);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(f.out.take(), "restored");
}

TEST(FatalSignalGuard, AQuietWriteToAPipeWithoutReaderStaysQuietWhileAPlainOneEnds) {
    Fixture f;
    const int status = runInChild([&] {
        int fds[2];
        if (pipe(fds) != 0) _exit(3);
        // Without a read end, a write to the pipe fails with EPIPE and raises SIGPIPE unless that
        // is held back or ignored.
        close(fds[0]);
        FatalSignalGuard guard;
        if (!guard.arm({f.out.writeFd(), "restored", -1, {}})) _exit(3);
        // The log's writes hold the signal back and take the error instead.
        if (sys::writeAllQuiet(fds[1], "line").error != EPIPE) _exit(4);
        // Marks that the child outlived the quiet write. Had the restorer run during that write,
        // "restored" would come first or this word would be missing.
        if (write(f.out.writeFd(), "quiet,", 6) != 6) _exit(3);
        ssize_t ignored = write(fds[1], "x", 1);
        (void)ignored;
        _exit(5);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
    EXPECT_EQ(f.out.take(), "quiet,restored");
}

TEST(FatalSignalGuard, AReleasedGuardWritesNothingAndPutsTheHandlingBack) {
    Fixture f;
    const termios before = f.pty.modes();
    int status = runInChild([&] {
        FatalSignalGuard stays;
        if (!stays.arm({f.out.writeFd(), "stays", -1, {}})) _exit(3);
        {
            // Made while the other guard is armed, it records that guard's handlers as the earlier
            // handling. Its release puts those back, so SIGTERM still runs the restorer that
            // stays.
            FatalSignalGuard gone;
            if (!gone.arm({f.out.writeFd(), "gone", f.pty.slave(), before})) _exit(3);
            gone.release();
            gone.release();
        }
        f.pty.setModes(rawish(before));
        raise(SIGTERM);
        _exit(4);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(f.out.take(), "stays");
    EXPECT_FALSE(sameModes(f.pty.modes(), before));  // the released restorer's mode was not applied

    // Once the last guard is gone, the handling is what it was before the first one.
    status = runInChild([&] {
        std::vector<void (*)(int)> earlier;
        for (int sig : fatalSignals()) earlier.push_back(handlerOf(sig));
        {
            FatalSignalGuard guard;
            if (!guard.arm({f.out.writeFd(), "gone", -1, {}})) _exit(3);
            // Shows that arming did replace the handler; otherwise the comparison after the scope
            // would pass without proving anything.
            if (handlerOf(SIGTERM) == SIG_DFL) _exit(5);
        }
        for (std::size_t i = 0; i < earlier.size(); ++i)
            if (handlerOf(fatalSignals()[i]) != earlier[i]) _exit(6);
        raise(SIGTERM);
        _exit(4);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(f.out.take(), "");
}

// Status 7 would betray that the library's handler ran in place of the guard's.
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
    int status = runInChild([&] {
        // Has to come before the library call: the constructor records the default handling here,
        // and arm then overwrites the library's handler. Made afterwards, the guard would put
        // exitSeven back on release.
        FatalSignalGuard guard;
        library();
        if (!guard.arm({f.out.writeFd(), "ours", -1, {}})) _exit(3);
        raise(SIGINT);
        _exit(4);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_EQ(f.out.take(), "ours");

    status = runInChild([&] {
        FatalSignalGuard guard;
        library();
        if (!guard.arm({f.out.writeFd(), "ours", -1, {}})) _exit(3);
        guard.release();
        _exit(handlerOf(SIGINT) == SIG_DFL ? 0 : 8);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(FatalSignalGuard, AnIgnoredSignalStaysIgnored) {
    Fixture f;
    int status = runInChild([&] {
        // Ignored before the guard is made, because arm skips the signals that the constructor
        // recorded as ignored.
        signal(SIGHUP, SIG_IGN);
        FatalSignalGuard guard;
        if (!guard.arm({f.out.writeFd(), "ours", -1, {}})) _exit(3);
        if (handlerOf(SIGHUP) != SIG_IGN) _exit(5);
        raise(SIGHUP);  // nothing happens
        raise(SIGTERM);
        _exit(4);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(f.out.take(), "ours");
}

// Runs in the test process itself, not in a child, so every guard must be gone by the end or its
// handlers would stay for later tests.
TEST(FatalSignalGuard, ArmingFailsWithoutChangingAnything) {
    Fixture f;
    {
        FatalSignalGuard guard;
        // One byte over the limit, 257 against 256. The length is checked before a slot is claimed
        // or a handler installed, so the same guard can still be armed below.
        auto tooLong = guard.arm({f.out.writeFd(), std::string(maxRestoreBytes + 1, 'x'), -1, {}});
        ASSERT_FALSE(tooLong);
        EXPECT_FALSE(tooLong.error().empty());
        EXPECT_FALSE(guard.armed());
        EXPECT_EQ(handlerOf(SIGTERM), SIG_DFL);

        ASSERT_TRUE(guard.arm({f.out.writeFd(), std::string(maxRestoreBytes, 'x'), -1, {}}));
        EXPECT_TRUE(guard.armed());
        EXPECT_FALSE(guard.arm({f.out.writeFd(), "twice", -1, {}}));
    }
    EXPECT_EQ(handlerOf(SIGTERM), SIG_DFL);

    // Guards can be neither copied nor moved, so the vector holds pointers to them.
    std::vector<std::unique_ptr<FatalSignalGuard>> guards;
    for (std::size_t i = 0; i < maxRestorers; ++i) {
        guards.push_back(std::make_unique<FatalSignalGuard>());
        ASSERT_TRUE(guards.back()->arm({f.out.writeFd(), "x", -1, {}})) << i;
    }
    FatalSignalGuard oneTooMany;
    EXPECT_FALSE(oneTooMany.arm({f.out.writeFd(), "x", -1, {}}));
    // A slot given back can be taken again.
    guards.back()->release();
    EXPECT_TRUE(oneTooMany.arm({f.out.writeFd(), "x", -1, {}}));
    // Must go before the others. It recorded their handlers as the earlier handling, and releasing
    // it last would install those again after the default had been restored.
    oneTooMany.release();
    while (!guards.empty()) guards.pop_back();  // newest first, as screens give terminals back
    EXPECT_EQ(handlerOf(SIGTERM), SIG_DFL);
    EXPECT_EQ(f.out.take(), "");
}

TEST(EndingSignalsHeld, ASignalWaitsUntilTheGuardIsArmed) {
    Fixture f;
    int status = runInChild([&] {
        FatalSignalGuard guard;
        {
            // The inner scope ends only after arm, and that is when the pending SIGTERM is
            // delivered. The handling in place at delivery counts, not the one at the raise, so
            // the restorer runs.
            EndingSignalsHeld held;
            raise(SIGTERM);  // held back: the process goes on
            if (write(f.out.writeFd(), "held,", 5) != 5) _exit(3);
            if (!guard.arm({f.out.writeFd(), "restored", -1, {}})) _exit(3);
        }
        _exit(4);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(f.out.take(), "held,restored");
}

TEST(ScreenRestoreBytes, UndoesWhatWasSwitchedOnInOrder) {
    struct Case {
        ScreenUndo undo;
        std::string bytes;
    };
    // A true flag puts the four mouse-off sequences first; the strings then follow in the order
    // given, and an empty one adds nothing. With nothing to undo the result is empty.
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
