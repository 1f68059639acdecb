// The form's hold on a terminal and signals: given back before the process ends, quiet after.
#include "platform/form/session.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace quillmoor::platform::form {
namespace {

// A pseudo-terminal the session opens by path; the test reads modes through a slave descriptor
// of its own and the output through the master side.
class PtyPair {
public:
    PtyPair() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            throw std::runtime_error("no pseudo-terminal");
        path_ = ptsname(master_);
        slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0) throw std::runtime_error("cannot open " + path_);
        winsize ws{};
        ws.ws_row = 24;
        ws.ws_col = 80;
        ioctl(slave_, TIOCSWINSZ, &ws);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~PtyPair() {
        ::close(slave_);
        ::close(master_);
    }
    const std::string& path() const { return path_; }
    termios modes() const {
        termios t{};
        tcgetattr(slave_, &t);
        return t;
    }
    std::string take() {
        std::string out;
        char buf[4096];
        pollfd p{master_, POLLIN, 0};
        while (poll(&p, 1, 50) > 0) {
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

void (*handlerOf(int sig))(int) {
    struct sigaction current {};
    sigaction(sig, nullptr, &current);
    return current.sa_handler;
}

// Exit statuses of the child when something is wrong before the signal.
constexpr int kCannotOpen = 3;
constexpr int kStopHandlerReplaced = 5;
constexpr int kHandlersLeftBehind = 6;

// Opens a session on the test's terminal in a child that says when it is ready (holding the
// terminal, or having given it back when `restoreFirst`) and then waits for a signal.
pid_t openInChild(const PtyPair& pty, bool restoreFirst, int& ready) {
    int report[2];
    if (pipe(report) != 0) throw std::runtime_error("pipe");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        close(report[0]);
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
        if (write(report[1], "r", 1) != 1) _exit(kCannotOpen);
        while (true) pause();
    }
    close(report[1]);
    ready = report[0];
    return pid;
}

// Waits for the child to say it is ready, then signals it; gives back its wait status.
int signalWhenReady(pid_t pid, int ready, int sig) {
    char c = 0;
    if (read(ready, &c, 1) == 1) kill(pid, sig);
    close(ready);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// What the terminal received once the child is ready, so that later output is the signal's.
std::string whenReady(int ready, PtyPair& pty) {
    pollfd p{ready, POLLIN, 0};
    poll(&p, 1, 5000);
    return pty.take();
}

class SessionSignals : public ::testing::Test {
protected:
    void SetUp() override { setenv("TERM", "xterm-256color", 1); }
    void TearDown() override { unsetenv("TERM"); }
    PtyPair pty;
};

TEST_F(SessionSignals, AnEndingSignalGivesTheTerminalBackAndEndsTheProcessByIt) {
    const termios before = pty.modes();
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
        SCOPED_TRACE(strsignal(sig));
        int ready = -1;
        pid_t pid = openInChild(pty, false, ready);
        whenReady(ready, pty);
        EXPECT_FALSE(sameModes(pty.modes(), before));
        int status = signalWhenReady(pid, ready, sig);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_TRUE(sameModes(pty.modes(), before));
        const std::string after = pty.take();
        for (const char* seq : {"\x1b[?1000l", "\x1b[?1006l", "\x1b[?1l\x1b>", "\x1b[?1049l", "\x1b[?25h"})
            EXPECT_NE(after.find(seq), std::string::npos)
                << testing::PrintToString(seq) << " in " << testing::PrintToString(after);
    }
}

TEST_F(SessionSignals, ASignalAfterTheTerminalWasGivenBackWritesNothing) {
    int ready = -1;
    pid_t pid = openInChild(pty, true, ready);
    whenReady(ready, pty);
    int status = signalWhenReady(pid, ready, SIGTERM);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(pty.take(), "");
}

}  // namespace
}  // namespace quillmoor::platform::form
