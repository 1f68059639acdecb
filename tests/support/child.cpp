// Running test code in a forked child: a crash, a signal or a process ending stays there.
#include "child.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace quillmoor::testing {

// Forks so that test code meets its end in a process of its own, and hands the parent the raw wait
// status. The plain form waits at once; the class form returns while the child still runs, with a
// pipe for its report. Reading that report to its end before waiting lets a child finish that
// writes more than the pipe holds.
int runInChild(const std::function<void()>& body) {
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

int exitCodeOf(int waitStatus) {
    // A child killed by SIGKILL (9) gives 128 + 9 = 137.
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

void (*handlerOf(int sig))(int) {
    struct sigaction current {};
    sigaction(sig, nullptr, &current);
    return current.sa_handler;
}

ReportingChild::ReportingChild(const std::function<void(int reportFd)>& body) {
    int report[2];
    if (pipe(report) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        close(report[0]);
        body(report[1]);
        _exit(0);
    }
    // The parent's copy of the write end has to go: while it is open, readReport would never see
    // end of file.
    close(report[1]);
    report_ = report[0];
}

ReportingChild::~ReportingChild() {
    if (!reaped_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (report_ >= 0) close(report_);
}

bool ReportingChild::waitReady() {
    char c = 0;
    return read(report_, &c, 1) == 1;
}

std::string ReportingChild::readReport() {
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = read(report_, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    return text;
}

int ReportingChild::wait() {
    if (!reaped_) {
        waitpid(pid_, &status_, 0);
        reaped_ = true;
    }
    return status_;
}

}  // namespace quillmoor::testing
