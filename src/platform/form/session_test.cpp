// The form's hold on a terminal and signals: given back before the process ends, quiet after.
#include "platform/form/session.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "child.hpp"
#include "pty_pair.hpp"
#include "terminal_modes.hpp"

namespace quillmoor::platform::form {
namespace {

using quillmoor::testing::handlerOf;
using quillmoor::testing::PtyPair;
using quillmoor::testing::ReportingChild;
using quillmoor::testing::sameModes;

// Exit statuses of the child when something is wrong before the signal.
constexpr int kCannotOpen = 3;
constexpr int kStopHandlerReplaced = 5;
constexpr int kHandlersLeftBehind = 6;

// Opens a session on the test's terminal in a child that says when it is ready (holding the
// terminal, or having given it back when `restoreFirst`) and then waits for a signal.
void openInChild(const PtyPair& pty, bool restoreFirst, int report) {
    SessionOptions options;
    options.ttyPath = pty.path();
    auto opened = Session::open(options);
    if (!opened) _exit(kCannotOpen);
    // The terminal library's stop handler must not be the one that runs.
    if (handlerOf(SIGTSTP) != SIG_DFL) _exit(kStopHandlerReplaced);
    if (restoreFirst) {
        opened.value()->restore();
        for (int sig : {SIGINT, SIGTERM, SIGTSTP, SIGWINCH, SIGHUP, SIGQUIT})
            if (handlerOf(sig) != SIG_DFL) _exit(kHandlersLeftBehind);
    }
    if (write(report, "r", 1) != 1) _exit(kCannotOpen);
    while (true) pause();
}

// Waits for the child to say it is ready, then signals it; gives back its wait status.
int signalWhenReady(ReportingChild& child, int sig) {
    if (child.waitReady()) kill(child.pid(), sig);
    return child.wait();
}

// What the terminal received once the child is ready, so that later output is the signal's.
std::string whenReady(const ReportingChild& child, PtyPair& pty) {
    pollfd p{child.reportFd(), POLLIN, 0};
    poll(&p, 1, 5000);
    return pty.take();
}

class SessionSignals : public quillmoor::testing::PtyTest {};

TEST_F(SessionSignals, AnEndingSignalGivesTheTerminalBackAndEndsTheProcessByIt) {
    const termios before = pty.modes();
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
        SCOPED_TRACE(strsignal(sig));
        ReportingChild child([&](int report) { openInChild(pty, false, report); });
        whenReady(child, pty);
        EXPECT_FALSE(sameModes(pty.modes(), before));
        int status = signalWhenReady(child, sig);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_TRUE(sameModes(pty.modes(), before));
        const std::string after = pty.take();
        for (const char* seq : {"\x1b[?1000l", "\x1b[?1006l", "\x1b[?1l\x1b>", "\x1b[?1049l", "\x1b[?25h"})
            EXPECT_NE(after.find(seq), std::string::npos)
                << ::testing::PrintToString(seq) << " in " << ::testing::PrintToString(after);
    }
}

TEST_F(SessionSignals, ASignalAfterTheTerminalWasGivenBackWritesNothing) {
    ReportingChild child([&](int report) { openInChild(pty, true, report); });
    whenReady(child, pty);
    int status = signalWhenReady(child, SIGTERM);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(pty.take(), "");
}

}  // namespace
}  // namespace quillmoor::platform::form
