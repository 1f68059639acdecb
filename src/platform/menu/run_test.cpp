// The runtime on a real pseudo-terminal: a tiny model runs in a forked child that has the
// terminal as its controlling terminal; the test types keys and reads every byte written.
#include "platform/menu/run.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>

#include "child.hpp"
#include "platform/sys/exit.hpp"
#include "pty_child.hpp"
#include "terminal_modes.hpp"

namespace quillmoor::platform::menu {
namespace {

using namespace std::chrono_literals;

struct Fired {};

// The view shows the last thing seen; "q" quits, "t" starts a short timer, "p" throws.
struct Tiny {
    std::string last = "none";
    int width = 0;
};

Cmd Init(const Tiny&) { return {}; }

std::pair<Tiny, Cmd> Update(const Tiny& m, const Msg& msg) {
    Tiny next = m;
    if (auto w = msg.as<WindowSizeMsg>()) next.width = w->width;
    if (msg.is<Fired>()) next.last = "timer-fired";
    if (auto k = msg.as<KeyMsg>()) {
        next.last = "key-" + k->name;
        if (k->name == "q") return {next, Cmd::quit()};
        if (k->name == "t") return {next, Cmd::timer(10ms, [] { return Msg(Fired{}); })};
        if (k->name == "p") throw std::runtime_error("boom");
        if (k->name == "x") sys::exitProcess(3);
    }
    return {next, {}};
}

std::string View(const Tiny& m) { return "w=" + std::to_string(m.width) + "\nlast=" + m.last; }

using quillmoor::testing::freshPtyModes;
using quillmoor::testing::ReportingChild;
using quillmoor::testing::sameModes;

// A child running the tiny model under `run`; `redirect` runs in the child first. The child
// reports how the run ended on a pipe of its own: "quit", "panicked" or "error:<text>". Its
// terminal is made with the modes a fresh pseudo-terminal starts with.
class Child : public quillmoor::testing::PtyChild {
public:
    explicit Child(std::function<void()> redirect = {}, bool catchPanics = true) {
        initial_ = freshPtyModes();
        int report[2];
        if (pipe(report) != 0) throw std::runtime_error("pipe");
        winsize ws{};
        ws.ws_col = 80;
        ws.ws_row = 24;
        int master = -1;
        pid_t pid = forkpty(&master, nullptr, &initial_, &ws);
        if (pid < 0) throw std::runtime_error("forkpty");
        if (pid == 0) {
            close(report[0]);
            if (redirect) redirect();
            std::string text;
            try {
                auto r = run(programOf(Tiny{}), {.outputFd = 1, .catchPanics = catchPanics});
                text = !r ? "error:" + r.error() : r.value() == Outcome::Quit ? "quit" : "panicked";
            } catch (const std::exception& e) {
                text = std::string("threw:") + e.what();
            } catch (const sys::Exit& e) {
                text = "exit:" + std::to_string(e.status);
            }
            ssize_t ignored = write(report[1], text.data(), text.size());
            (void)ignored;
            _exit(0);
        }
        close(report[1]);
        report_ = report[0];
        adopt(master, pid);
    }
    ~Child() { close(report_); }

    // Waits for the child to end and returns its report.
    std::string finish() {
        if (wait(5000) == -1) return "timed out";
        std::string text;
        char buf[512];
        ssize_t n;
        while ((n = read(report_, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
        return text;
    }

    const termios& initial() const { return initial_; }

    void resize(unsigned short cols) {
        winsize ws{};
        ws.ws_col = cols;
        ws.ws_row = 24;
        ioctl(master_, TIOCSWINSZ, &ws);  // the kernel signals the foreground group
    }

private:
    int report_ = -1;
    termios initial_{};
};

TEST(Run, RawModeWhileRunningThenQuitRestoresAndKeepsTheLastFrame) {
    Child child;
    ASSERT_TRUE(child.waitFor("\x1b[?25l"));
    termios raw = child.modes();
    EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN));
    EXPECT_FALSE(raw.c_iflag & (IXON | ICRNL));
    EXPECT_TRUE(raw.c_oflag & OPOST);

    // The painter writes CR LF; output processing, left on, makes its LF a CR LF again.
    ASSERT_TRUE(child.waitFor("w=80\r\r\nlast=none\x1b[80D"));
    child.send("\x1b[A");
    ASSERT_TRUE(child.waitFor("last=key-up"));
    child.send("q");
    EXPECT_EQ(child.finish(), "quit");
    EXPECT_TRUE(sameModes(child.modes(), child.initial()));

    const std::string& out = child.output();
    EXPECT_EQ(out.rfind("\x1b[?25l", 0), 0u) << "the cursor is hidden before anything else";
    // The last frame replaces the two lines before it, then the cursor is shown; no newline.
    const std::string tail = "\x1b[2K\x1b[1A\x1b[80D\x1b[2Kw=80\r\r\nlast=key-q\x1b[80D\x1b[?25h";
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    EXPECT_EQ(out.find("\x1b[?1049l"), std::string::npos);
}

TEST(Run, TimerMessageArrives) {
    Child child;
    ASSERT_TRUE(child.waitFor("last=none"));
    child.send("t");
    ASSERT_TRUE(child.waitFor("last=timer-fired"));
    child.send("q");
    EXPECT_EQ(child.finish(), "quit");
}

TEST(Run, ResizeSendsTheNewWidth) {
    Child child;
    ASSERT_TRUE(child.waitFor("w=80\r\r\n"));
    child.resize(132);
    ASSERT_TRUE(child.waitFor("w=132\r\r\nlast=none\x1b[132D"));
    child.send("q");
    EXPECT_EQ(child.finish(), "quit");
}

TEST(Run, InvalidUtf8EndsWithAnErrorAndRestores) {
    Child child;
    ASSERT_TRUE(child.waitFor("last=none"));
    child.send("\xff");
    EXPECT_EQ(child.finish(), "error:input is not valid UTF-8");
    EXPECT_TRUE(sameModes(child.modes(), child.initial()));
    const std::string& out = child.output();
    EXPECT_EQ(out.substr(out.size() - 6), "\x1b[?25h");  // no frame after the error
}

TEST(Run, EndOfInputEndsWithAnError) {
    // Keys come from an empty file; the terminal (standard error) is still put in raw mode.
    Child child([] {
        int fd = open("/dev/null", O_RDONLY);
        dup2(fd, 0);
        close(fd);
    });
    EXPECT_EQ(child.finish(), "error:end of input");
    EXPECT_TRUE(sameModes(child.modes(), child.initial()));
    EXPECT_EQ(child.output(), "\x1b[?25l\x1b[?25h");
}

TEST(Run, OutputThatIsNotATerminalEndsWithTheSizeError) {
    char path[] = "/tmp/qm-menu-out-XXXXXX";
    int file = mkstemp(path);
    ASSERT_GE(file, 0);
    Child child([file] { dup2(file, 1); });
    EXPECT_EQ(child.finish(), "error:window size: inappropriate ioctl for device");
    EXPECT_TRUE(sameModes(child.modes(), child.initial()));
    char buf[64];
    ssize_t n = pread(file, buf, sizeof buf, 0);
    close(file);
    unlink(path);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(std::max<ssize_t>(n, 0))), "\x1b[?25l\x1b[?25h");
    EXPECT_EQ(child.output(), "");
}

TEST(Run, NoTerminalAtAllWritesNothing) {
    ReportingChild child([](int out) {
        setsid();  // no controlling terminal either
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(out, 1);
        dup2(null, 2);
        auto r = run(programOf(Tiny{}), {});
        _exit(!r && !r.error().empty() ? 0 : 1);
    });
    int status = child.wait();
    char buf[16];
    EXPECT_EQ(read(child.reportFd(), buf, sizeof buf), 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Run, CaughtPanicGivesTheTerminalBackAndReports) {
    char path[] = "/tmp/qm-menu-err-XXXXXX";
    int errFile = mkstemp(path);
    ASSERT_GE(errFile, 0);
    Child child([errFile] { dup2(errFile, 2); });  // the stack goes here; raw mode moves to stdout
    ASSERT_TRUE(child.waitFor("last=none"));
    child.send("p");
    EXPECT_EQ(child.finish(), "panicked");
    EXPECT_TRUE(sameModes(child.modes(), child.initial()));
    // Output processing is back on when the message is written, so its "\n" reach us as CR LF.
    const std::string want =
        "\x1b[?25h\x1b[?1049lCaught panic:\r\n\r\nboom\r\n\r\nRestoring terminal...\r\n\r\n";
    const std::string& out = child.output();
    ASSERT_GE(out.size(), want.size());
    EXPECT_EQ(out.substr(out.size() - want.size()), want);
    struct stat st {};
    fstat(errFile, &st);
    EXPECT_GT(st.st_size, 0) << "a stack trace on standard error";
    close(errFile);
    unlink(path);
}

TEST(Run, UncaughtFailurePropagatesAfterTheTerminalIsGivenBack) {
    Child child({}, false);
    ASSERT_TRUE(child.waitFor("last=none"));
    child.send("p");
    EXPECT_EQ(child.finish(), "threw:boom");
    EXPECT_TRUE(sameModes(child.modes(), child.initial()));
    const std::string& out = child.output();
    EXPECT_EQ(out.substr(out.size() - 6), "\x1b[?25h");
    EXPECT_EQ(out.find("Caught panic"), std::string::npos);
}

TEST(Run, AProcessEndingFromTheModelIsNoPanicAndGivesTheTerminalBack) {
    Child child;  // panics caught, as the program runs its menus
    ASSERT_TRUE(child.waitFor("last=none"));
    child.send("x");
    EXPECT_EQ(child.finish(), "exit:3");
    EXPECT_TRUE(sameModes(child.modes(), child.initial()));
    const std::string& out = child.output();
    EXPECT_EQ(out.find("Caught panic"), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 6), "\x1b[?25h");
}

}  // namespace
}  // namespace quillmoor::platform::menu
