/*
 * Drives Deadline over real pipes that stand in for the server socket and the cancel descriptor,
 * so its waits go through the system's own poll. Each test builds limits, calls check, then waits
 * on a pipe's read end and compares why it ended. What a pipe holds, or whether its write end is
 * closed, decides which descriptor poll reports.
 */
#include "platform/pg/limits.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

namespace quillmoor::platform::pg {
namespace {
using namespace std::chrono_literals;
using Wait = Deadline::Wait;

struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~Pipe() {
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
    }
    // Nothing reads the byte back, so the read end stays readable for every later check and wait.
    void signal() { EXPECT_EQ(::write(fds[1], "x", 1), 1); }
};

TEST(Deadline, WithoutLimitsNothingEndsTheWaitButTheSocket) {
    Pipe socket;
    const Deadline none(ExecLimits{});
    EXPECT_EQ(none.check(), Wait::Ready);
    socket.signal();
    EXPECT_EQ(none.wait(socket.fds[0], POLLIN), Wait::Ready);
}

TEST(Deadline, TimeOutEndsAWaitOnASilentSocketNoEarlierThanDue) {
    Pipe silent;
    const auto start = std::chrono::steady_clock::now();
    const Deadline deadline(ExecLimits{30ms, -1});
    EXPECT_EQ(deadline.check(), Wait::Ready);
    EXPECT_EQ(deadline.wait(silent.fds[0], POLLIN), Wait::TimedOut);
    // The start is taken before the deadline is built, so less than 30 ms here would mean wait
    // ended early.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
    EXPECT_EQ(deadline.check(), Wait::TimedOut);
    EXPECT_EQ(deadline.error(Wait::TimedOut), "timed out after 30 ms");
}

TEST(Deadline, ReadableOrClosedCancelDescriptorWinsOverAReadySocket) {
    Pipe socket, cancel, closed;
    socket.signal();
    cancel.signal();
    ::close(closed.fds[1]);
    // Keeps the destructor from closing the same number twice, when it could already belong to
    // another descriptor.
    closed.fds[1] = -1;
    for (int fd : {cancel.fds[0], closed.fds[0]}) {
        const Deadline deadline(ExecLimits{1000ms, fd});
        EXPECT_EQ(deadline.check(), Wait::Cancelled);
        EXPECT_EQ(deadline.wait(socket.fds[0], POLLIN), Wait::Cancelled);
        EXPECT_EQ(deadline.error(Wait::Cancelled), "cancelled");
    }
}

TEST(Deadline, QuietCancelDescriptorLetsTheSocketThrough) {
    Pipe socket, cancel;
    socket.signal();
    // A zero time-out sets no end time.
    const Deadline deadline(ExecLimits{0ms, cancel.fds[0]});
    EXPECT_EQ(deadline.check(), Wait::Ready);
    EXPECT_EQ(deadline.wait(socket.fds[0], POLLIN), Wait::Ready);
}

}  // namespace
}  // namespace quillmoor::platform::pg
