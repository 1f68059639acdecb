// Running test code in a forked child: a crash, a signal or a process ending stays there.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace quillmoor::testing {

/// Runs `body` in a forked child (which ends with status 0 if the body returns) and gives the
/// child's raw wait status.
int runInChild(const std::function<void()>& body);

/// A wait status as one number: the exit status, or 128 + the signal that ended the process.
int exitCodeOf(int waitStatus);

/// The handler this process has for a signal now.
void (*handlerOf(int sig))(int);

/// A forked child with a pipe back to the test. The child runs the body with the pipe's write
/// end and then ends with status 0; the test reads what it reports. A child still running when
/// the object goes is killed.
class ReportingChild {
public:
    explicit ReportingChild(const std::function<void(int reportFd)>& body);
    ~ReportingChild();
    ReportingChild(const ReportingChild&) = delete;
    ReportingChild& operator=(const ReportingChild&) = delete;

    pid_t pid() const { return pid_; }
    /// The read end of the report pipe.
    int reportFd() const { return report_; }
    /// Blocks until the child reports one byte; false when it ended without one.
    bool waitReady();
    /// Reads the report until the child closes the pipe (normally by ending).
    std::string readReport();
    /// Waits for the child to end and gives its raw wait status.
    int wait();

private:
    pid_t pid_ = -1;
    int report_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

}  // namespace quillmoor::testing
