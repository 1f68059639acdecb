// Tests of the whole-buffer write that neither waits on a full pipe nor dies of SIGPIPE.
#include "platform/sys/write_quiet.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "child.hpp"

namespace quillmoor::platform::sys {
namespace {

bool pipeSignalPending() {
    sigset_t pending;
    sigemptyset(&pending);
    return ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

TEST(WriteAllQuiet, APipeWithoutReaderGivesEpipeAndLeavesNoSignalBehind) {
    // In a child with the default SIGPIPE action: a signal that got through would kill it.
    const int status = quillmoor::testing::runInChild([] {
        ::signal(SIGPIPE, SIG_DFL);
        int ends[2];
        if (::pipe(ends) != 0) ::_exit(20);
        ::close(ends[0]);
        const WriteOutcome outcome = writeAllQuiet(ends[1], "line\n");
        if (outcome.error != EPIPE || outcome.written != 0 || errno != EPIPE) ::_exit(21);
        if (pipeSignalPending()) ::_exit(22);
        // One that was pending before the write is somebody else's and stays pending.
        sigset_t pipeOnly;
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        ::sigprocmask(SIG_BLOCK, &pipeOnly, nullptr);
        ::raise(SIGPIPE);
        if (writeAllQuiet(ends[1], "line\n").error != EPIPE) ::_exit(23);
        if (!pipeSignalPending()) ::_exit(24);
        ::_exit(0);
    });
    EXPECT_EQ(quillmoor::testing::exitCodeOf(status), 0);
}

TEST(WriteAllQuiet, AFullNonBlockingPipeEndsTheWriteWithWhatFitted) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_NONBLOCK), 0);
    const int capacity = ::fcntl(ends[1], F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    const std::string data(static_cast<std::size_t>(capacity) + 4096, 'x');
    const WriteOutcome outcome = writeAllQuiet(ends[1], data);
    EXPECT_EQ(outcome.error, EAGAIN);
    EXPECT_EQ(outcome.written, static_cast<std::size_t>(capacity));
    EXPECT_TRUE(writeAllQuiet(ends[1], "").ok());
    ::close(ends[0]);
    ::close(ends[1]);
}

}  // namespace
}  // namespace quillmoor::platform::sys
