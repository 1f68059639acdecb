// The descriptor owner closes exactly once, hands ownership on, and the wake-up helpers.
#include "platform/sys/fd.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <utility>

namespace quillmoor::platform::sys {
namespace {

// F_GETFD changes nothing and fails on a closed number. Numbers are reused, so the answer means
// something only while nothing else has been opened since.
bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(Fd, ClosesWhatItOwnsOnceAndNothingAfterARelease) {
    auto made = makePipe();
    ASSERT_TRUE(made.ok()) << made.error();
    Pipe pipe = std::move(made).value();
    // The numbers are noted before the moves, since a moved-from Fd reports -1.
    const int readEnd = pipe.read.get(), writeEnd = pipe.write.get();
    {
        Fd moved = std::move(pipe.read);
        EXPECT_FALSE(pipe.read.valid());
        EXPECT_EQ(moved.get(), readEnd);
        Fd assigned;
        assigned = std::move(moved);
        EXPECT_TRUE(isOpen(readEnd));
    }
    EXPECT_FALSE(isOpen(readEnd)) << "closed when its last owner went";

    const int kept = pipe.write.release();
    EXPECT_EQ(kept, writeEnd);
    EXPECT_FALSE(pipe.write.valid());
    EXPECT_TRUE(isOpen(kept)) << "a released descriptor is the caller's";
    Fd again(kept);
    // close gives the number up before closing it, so the second call below finds nothing owned
    // and returns 0.
    EXPECT_EQ(again.close(), 0);
    EXPECT_FALSE(isOpen(kept));
    EXPECT_EQ(again.close(), 0) << "a second close does nothing";
}

TEST(Fd, ResetClosesTheOldDescriptorAndTakesTheNew) {
    auto a = makePipe();
    ASSERT_TRUE(a.ok());
    Pipe pipe = std::move(a).value();
    const int first = pipe.read.get();
    // Released first, because otherwise pipe.write and pipe.read would both own this number and
    // close it twice.
    const int second = pipe.write.release();
    pipe.read.reset(second);
    EXPECT_FALSE(isOpen(first));
    EXPECT_EQ(pipe.read.get(), second);
    pipe.read.reset();
    EXPECT_FALSE(isOpen(second));
    EXPECT_EQ(Fd(-5).get(), -1);
}

TEST(Fd, WakeUpsMakeTheReadEndReadableUntilDrainedAndAFullPipeLosesNone) {
    // Both ends must be non-blocking: sendWakeUp would otherwise hang on the full pipe, and
    // drainWakeUps on the empty one after its last byte.
    auto made = makePipe(O_NONBLOCK);
    ASSERT_TRUE(made.ok());
    Pipe pipe = std::move(made).value();
    // Only O_NONBLOCK was asked for, so this flag comes from makePipe itself.
    EXPECT_TRUE(::fcntl(pipe.read.get(), F_GETFD) & FD_CLOEXEC);
    const auto readable = [&] {
        pollfd p{pipe.read.get(), POLLIN, 0};
        // A timeout of 0 makes poll report the present state without waiting.
        return ::poll(&p, 1, 0) == 1;
    };
    EXPECT_FALSE(readable());
    // Once the pipe is full, the remaining writes fail at once and are ignored; the bytes already
    // in it keep the read end readable.
    for (int i = 0; i < 100000; ++i) sendWakeUp(pipe.write.get());  // far more than the pipe holds
    EXPECT_TRUE(readable());
    drainWakeUps(pipe.read.get());
    EXPECT_FALSE(readable());
    // Draining must leave the pipe usable, so one more byte has to show up again.
    sendWakeUp(pipe.write.get());
    EXPECT_TRUE(readable());
}

}  // namespace
}  // namespace quillmoor::platform::sys
