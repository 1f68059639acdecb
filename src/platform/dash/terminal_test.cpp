// Tests of taking a terminal over and giving it back, on a pseudo-terminal of the test's own.
#include "platform/dash/terminal.hpp"

#include <dirent.h>
#include <gtest/gtest.h>
#include <langinfo.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstring>
#include <string>

#include "child.hpp"
#include "platform/term/locale.hpp"
#include "pty_pair.hpp"
#include "terminal_modes.hpp"

// The terminal library keeps a small block it allocated when it refuses a terminal type; the
// process ends soon after in that case, so the leak checker is told to let it be.
extern "C" const char* __lsan_default_suppressions() { return "leak:new_prescr\n"; }

namespace quillmoor::platform::dash {
namespace {

using quillmoor::testing::handlerOf;
using quillmoor::testing::PtyPair;
using quillmoor::testing::ReportingChild;
using quillmoor::testing::sameModes;

// Descriptors of this process that lead to `path`.
int openDescriptorsOn(const std::string& path) {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dirent* e = readdir(dir)) {
        std::string link = std::string("/proc/self/fd/") + e->d_name;
        char target[512];
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == path) ++count;
    }
    closedir(dir);
    return count;
}

class TerminalTest : public quillmoor::testing::PtyTest {};

TEST_F(TerminalTest, TakesTheTerminalOverAndGivesItBackAsItWas) {
    const termios before = pty.modes();
    const std::string localeBefore = std::setlocale(LC_ALL, nullptr);

    auto started = Terminal::start(pty.path());
    ASSERT_TRUE(started.ok()) << started.error();
    Terminal& terminal = *started.value();
    EXPECT_TRUE(terminal.isOpen());

    const termios during = pty.modes();
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(during.c_iflag & IXON, 0u);
    const std::string opening = pty.take();
    for (const char* seq : {"\x1b[?1049h", "\x1b[?1h\x1b=", "\x1b[?25l", "\x1b[H\x1b[2J", "\x1b[?1006;1000h"})
        EXPECT_NE(opening.find(seq), std::string::npos)
            << ::testing::PrintToString(seq) << " in " << ::testing::PrintToString(opening);
    EXPECT_TRUE(term::isUtf8Codeset(nl_langinfo(CODESET)));

    terminal.shutdown();
    EXPECT_FALSE(terminal.isOpen());
    const std::string closing = pty.take();
    for (const char* seq : {"\x1b[?25h", "\x1b[?1006;1000l", "\x1b[?1l\x1b>", "\x1b[?1049l"})
        EXPECT_NE(closing.find(seq), std::string::npos)
            << ::testing::PrintToString(seq) << " in " << ::testing::PrintToString(closing);
    // Nothing may switch the alternate screen on again once it has been left.
    EXPECT_EQ(closing.find("\x1b[?1049h"), std::string::npos);
    EXPECT_LT(closing.find("\x1b[?1006;1000l"), closing.rfind("\x1b[?1049l"));
    EXPECT_TRUE(sameModes(pty.modes(), before));
    EXPECT_EQ(openDescriptorsOn(pty.path()), 1);  // only the test's own
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), localeBefore);
    EXPECT_EQ(handlerOf(SIGWINCH), SIG_DFL);
    EXPECT_EQ(handlerOf(SIGINT), SIG_DFL);

    terminal.shutdown();  // a second time changes nothing
    EXPECT_EQ(pty.take(), "");
    EXPECT_TRUE(sameModes(pty.modes(), before));
}

TEST_F(TerminalTest, LeavingTheScopeGivesTheTerminalBack) {
    const termios before = pty.modes();
    {
        auto started = Terminal::start(pty.path());
        ASSERT_TRUE(started.ok()) << started.error();
        pty.take();
    }
    EXPECT_NE(pty.take().find("\x1b[?1049l"), std::string::npos);
    EXPECT_TRUE(sameModes(pty.modes(), before));
    EXPECT_EQ(openDescriptorsOn(pty.path()), 1);
}

TEST_F(TerminalTest, StartFailureSaysWhyAndLeavesEverythingAsItWas) {
    struct Case {
        std::string device;  // empty: the test's pseudo-terminal
        const char* term;    // nullptr: unset
        std::string error;
    };
    const Case cases[] = {
        {"/nonexistent/tty", "xterm", "open /nonexistent/tty: no such file or directory"},
        {"/dev/null", "xterm", "tcgetattr /dev/null: inappropriate ioctl for device"},
        {"", "no-such-terminal", "no terminal description for type \"no-such-terminal\""},
        {"", "bad\x1bterm", "no terminal description for type \"bad\\x1bterm\""},
        {"", "", "no terminal type: TERM is not set"},
        {"", nullptr, "no terminal type: TERM is not set"},
    };
    const termios before = pty.modes();
    const std::string localeBefore = std::setlocale(LC_ALL, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        if (c.term)
            setenv("TERM", c.term, 1);
        else
            unsetenv("TERM");
        const std::string device = c.device.empty() ? pty.path() : c.device;
        const int openBefore = openDescriptorsOn(device);
        auto started = Terminal::start(device);
        ASSERT_FALSE(started.ok());
        EXPECT_EQ(started.error(), c.error);
        EXPECT_EQ(pty.take(), "");
        EXPECT_TRUE(sameModes(pty.modes(), before));
        EXPECT_EQ(openDescriptorsOn(device), openBefore);
        EXPECT_EQ(std::setlocale(LC_ALL, nullptr), localeBefore);
        EXPECT_EQ(handlerOf(SIGWINCH), SIG_DFL);
    }
}

// Starts the toolkit on the test's terminal in a child, which says when it holds the terminal
// (or, with `shutDownFirst`, when it has given it back) and then waits to be signalled.
void holdInChild(const PtyPair& pty, bool shutDownFirst, int report) {
    auto started = Terminal::start(pty.path());
    if (!started.ok()) _exit(3);
    if (shutDownFirst) started.value()->shutdown();
    if (write(report, "r", 1) != 1) _exit(3);
    while (true) pause();
}

TEST_F(TerminalTest, AnEndingSignalGivesTheTerminalBackAndEndsTheProcessByIt) {
    const termios before = pty.modes();
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
        SCOPED_TRACE(strsignal(sig));
        ReportingChild child([&](int report) { holdInChild(pty, false, report); });
        ASSERT_TRUE(child.waitReady());
        pty.take();
        EXPECT_FALSE(sameModes(pty.modes(), before));
        kill(child.pid(), sig);
        const int status = child.wait();
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_TRUE(sameModes(pty.modes(), before));
        const std::string after = pty.take();
        for (const char* seq : {"\x1b[?1000l", "\x1b[?1006l", "\x1b[?1l\x1b>", "\x1b[?1049l", "\x1b[?25h"})
            EXPECT_NE(after.find(seq), std::string::npos)
                << ::testing::PrintToString(seq) << " in " << ::testing::PrintToString(after);
        EXPECT_LT(after.find("\x1b[?1000l"), after.find("\x1b[?1049l"));
    }
}

TEST_F(TerminalTest, ASignalAfterTheShutdownWritesNothing) {
    ReportingChild child([&](int report) { holdInChild(pty, true, report); });
    ASSERT_TRUE(child.waitReady());
    pty.take();
    kill(child.pid(), SIGTERM);
    const int status = child.wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(pty.take(), "");
}

TEST_F(TerminalTest, WithoutAControllingTerminalTheStartFails) {
    ReportingChild child([](int report) {
        setsid();  // a new session has no controlling terminal
        auto started = Terminal::start();
        std::string said = started.ok() ? "started" : started.error();
        ssize_t ignored = write(report, said.data(), said.size());
        (void)ignored;
    });
    const std::string said = child.readReport();
    child.wait();
    EXPECT_EQ(said, "open /dev/tty: no such device or address");
}

}  // namespace
}  // namespace quillmoor::platform::dash
