// Tests of taking a terminal over with curses and giving it back, on pseudo-terminals of the
// test's own: modes, sequences, descriptors, locale, signal handling, refusals.
#include "platform/term/curses_screen.hpp"

#include <curses.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <langinfo.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include "child.hpp"
#include "pty_pair.hpp"
#include "terminal_modes.hpp"

// The terminal library keeps a small block it allocated when it refuses a terminal type; the
// process ends soon after in that case, so the leak checker is told to let it be.
extern "C" const char* __lsan_default_suppressions() { return "leak:new_prescr\n"; }

namespace quillmoor::platform::term {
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

CursesOptions fullOptions(const std::string& device) {
    CursesOptions o;
    o.device = device;
    o.mouseEvents = ALL_MOUSE_EVENTS;
    o.hideCursor = true;
    o.clearScreen = true;
    return o;
}

void expectAll(const std::string& out, std::initializer_list<const char*> sequences) {
    for (const char* seq : sequences)
        EXPECT_NE(out.find(seq), std::string::npos)
            << ::testing::PrintToString(seq) << " in " << ::testing::PrintToString(out);
}

class CursesScreenTest : public quillmoor::testing::PtyTest {};

TEST_F(CursesScreenTest, TakesTheTerminalOverAndGivesItBackAsItWas) {
    const termios before = pty.modes();
    const std::string localeBefore = std::setlocale(LC_ALL, nullptr);

    auto opened = CursesScreen::open(fullOptions(pty.path()));
    ASSERT_TRUE(opened.ok()) << opened.error();
    CursesScreen& screen = *opened.value();
    EXPECT_TRUE(screen.isOpen());
    EXPECT_TRUE(screen.colours());

    const termios during = pty.modes();
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(during.c_iflag & IXON, 0u);
    expectAll(pty.take(), {"\x1b[?1049h", "\x1b[?1h\x1b=", "\x1b[?25l", "\x1b[H\x1b[2J", "\x1b[?1006;1000h"});
    EXPECT_TRUE(isUtf8Codeset(nl_langinfo(CODESET)));
    // The library's stop handler is not safe in a signal: the stop keeps its own handling.
    EXPECT_EQ(handlerOf(SIGTSTP), SIG_DFL);

    screen.restore();
    EXPECT_FALSE(screen.isOpen());
    const std::string closing = pty.take();
    expectAll(closing, {"\x1b[?25h", "\x1b[?1006;1000l", "\x1b[?1l\x1b>", "\x1b[?1049l"});
    // Nothing may switch the alternate screen on again once it has been left.
    EXPECT_EQ(closing.find("\x1b[?1049h"), std::string::npos);
    EXPECT_LT(closing.find("\x1b[?1006;1000l"), closing.rfind("\x1b[?1049l"));
    EXPECT_TRUE(sameModes(pty.modes(), before));
    EXPECT_EQ(openDescriptorsOn(pty.path()), 1);  // only the test's own
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), localeBefore);
    for (int sig : {SIGWINCH, SIGINT, SIGTERM, SIGTSTP, SIGHUP, SIGQUIT})
        EXPECT_EQ(handlerOf(sig), SIG_DFL) << sig;

    screen.restore();  // a second time changes nothing
    EXPECT_EQ(pty.take(), "");
    EXPECT_TRUE(sameModes(pty.modes(), before));
}

TEST_F(CursesScreenTest, WithoutMouseOrCursorOptionsNeitherIsTouched) {
    CursesOptions options;
    options.device = pty.path();
    {
        auto opened = CursesScreen::open(options);
        ASSERT_TRUE(opened.ok()) << opened.error();
        const std::string opening = pty.take();
        EXPECT_EQ(opening.find("\x1b[?1000h"), std::string::npos) << ::testing::PrintToString(opening);
        EXPECT_EQ(opening.find("\x1b[?25l"), std::string::npos) << ::testing::PrintToString(opening);
    }
    // Leaving the scope gives the terminal back.
    EXPECT_NE(pty.take().find("\x1b[?1049l"), std::string::npos);
    EXPECT_EQ(openDescriptorsOn(pty.path()), 1);
}

TEST_F(CursesScreenTest, RefusalSaysWhyAndLeavesEverythingAsItWas) {
    struct Case {
        std::string device;  // empty: the test's pseudo-terminal
        const char* term;    // nullptr: unset
        bool requireColours;
        std::string error;
    };
    const Case cases[] = {
        {"/nonexistent/tty", "xterm", false, "open /nonexistent/tty: no such file or directory"},
        {"/dev/null", "xterm", false, "tcgetattr /dev/null: inappropriate ioctl for device"},
        {"", "no-such-terminal", false, "terminal type \"no-such-terminal\" is not known"},
        {"", "bad\x1bterm", false, "terminal type \"bad\\x1bterm\" is not known"},
        {"", "", false, "terminal type is not set (TERM is empty)"},
        {"", nullptr, false, "terminal type is not set (TERM is empty)"},
        // A description without cursor addressing would show a blank screen as if all was well.
        {"", "dumb", false, "terminal type \"dumb\" cannot move the cursor"},
        {"", "dumb", true, "terminal type \"dumb\" has no colours"},
        {"", "vt100", true, "terminal type \"vt100\" has no colours"},
    };
    const termios before = pty.modes();
    const std::string localeBefore = std::setlocale(LC_ALL, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        if (c.term)
            setenv("TERM", c.term, 1);
        else
            unsetenv("TERM");
        CursesOptions options = fullOptions(c.device.empty() ? pty.path() : c.device);
        options.requireColours = c.requireColours;
        const int openBefore = openDescriptorsOn(options.device);
        auto opened = CursesScreen::open(options);
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error(), c.error);
        pty.take();
        EXPECT_TRUE(sameModes(pty.modes(), before));
        EXPECT_EQ(openDescriptorsOn(options.device), openBefore);
        EXPECT_EQ(std::setlocale(LC_ALL, nullptr), localeBefore);
        EXPECT_EQ(handlerOf(SIGWINCH), SIG_DFL);
        EXPECT_EQ(handlerOf(SIGTERM), SIG_DFL);
    }
}

TEST_F(CursesScreenTest, RefusalsBeforeTheLibraryHasTheTerminalWriteNothing) {
    for (const char* type : {"no-such-terminal", ""}) {
        setenv("TERM", type, 1);
        ASSERT_FALSE(CursesScreen::open(fullOptions(pty.path())).ok());
        EXPECT_EQ(pty.take(), "") << type;
    }
}

// Takes the test's terminal over in a child, which says when it holds the terminal (or, with
// `restoreFirst`, when it has given it back) and then waits to be signalled.
void holdInChild(const PtyPair& pty, bool restoreFirst, int report) {
    auto opened = CursesScreen::open(fullOptions(pty.path()));
    if (!opened.ok()) _exit(3);
    if (restoreFirst) opened.value()->restore();
    if (write(report, "r", 1) != 1) _exit(3);
    while (true) pause();
}

TEST_F(CursesScreenTest, AnEndingSignalGivesTheTerminalBackAndEndsTheProcessByIt) {
    const termios before = pty.modes();
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGALRM, SIGPIPE}) {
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
        expectAll(after, {"\x1b[?1000l", "\x1b[?1006l", "\x1b[?1l\x1b>", "\x1b[?1049l", "\x1b[?25h"});
        EXPECT_LT(after.find("\x1b[?1000l"), after.find("\x1b[?1049l"));
    }
}

// A program that handles the stop itself (to give the terminal back first) installs its
// handler once the screen is open; the library must not set the stop aside while it draws, or a
// stop sent then is thrown away.
TEST_F(CursesScreenTest, AStopHandlerInstalledAfterTheTakeOverStaysInPlaceWhileTheScreenIsDrawn) {
    auto opened = CursesScreen::open(fullOptions(pty.path()));
    ASSERT_TRUE(opened.ok()) << opened.error();
    struct sigaction mine {
    }, before{};
    mine.sa_handler = +[](int) {};
    sigemptyset(&mine.sa_mask);
    ASSERT_EQ(::sigaction(SIGTSTP, &mine, &before), 0);
    std::atomic<bool> done{false};
    std::atomic<long> looks{0}, ignored{0};
    std::thread watcher([&] {
        while (!done) {
            if (handlerOf(SIGTSTP) == SIG_IGN) ++ignored;
            ++looks;
        }
    });
    for (int frame = 0; frame < 200; ++frame) {
        clearok(curscr, TRUE);  // every cell written again, as after a resume
        for (int row = 0; row < 10; ++row) mvprintw(row, 0, "frame %d row %d", frame, row);
        refresh();
        pty.take(1);
    }
    done = true;
    watcher.join();
    EXPECT_EQ(handlerOf(SIGTSTP), mine.sa_handler);
    ::sigaction(SIGTSTP, &before, nullptr);
    opened.value()->restore();
    EXPECT_GT(looks, 0);
    EXPECT_EQ(ignored, 0) << "the stop was ignored in " << ignored << " of " << looks << " looks";
}

TEST_F(CursesScreenTest, ASignalAfterTheRestoreWritesNothing) {
    ReportingChild child([&](int report) { holdInChild(pty, true, report); });
    ASSERT_TRUE(child.waitReady());
    pty.take();
    kill(child.pid(), SIGTERM);
    const int status = child.wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(pty.take(), "");
}

TEST(CursesScreen, WithoutAControllingTerminalTheOpenFails) {
    ReportingChild child([](int report) {
        setsid();  // a new session has no controlling terminal
        setenv("TERM", "xterm", 1);
        auto opened = CursesScreen::open(CursesOptions{});
        std::string said = opened.ok() ? "opened" : opened.error();
        ssize_t ignored = write(report, said.data(), said.size());
        (void)ignored;
    });
    const std::string said = child.readReport();
    child.wait();
    EXPECT_EQ(said, "open /dev/tty: no such device or address");
}

}  // namespace
}  // namespace quillmoor::platform::term
