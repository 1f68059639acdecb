// Tests of opening /dev/null on the closed standard descriptors.
#include "platform/sys/standard_fds.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "child.hpp"

namespace quillmoor::platform::sys {
namespace {

// 0 when `fd` is /dev/null opened with `mode`, else a code naming what differs.
int nullCheck(int fd, int mode) {
    struct stat null {
    }, got{};
    if (::stat("/dev/null", &null) != 0) return 10;
    if (::fstat(fd, &got) != 0) return 11;
    if (!S_ISCHR(got.st_mode) || got.st_rdev != null.st_rdev) return 12;
    const int flags = ::fcntl(fd, F_GETFL);
    if ((flags & O_ACCMODE) != mode) return 13;
    if ((::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0) return 14;
    return 0;
}

TEST(StandardDescriptors, EachClosedOneGetsDevNullInItsDirection) {
    // Every combination of the three being closed, each in a child of its own.
    for (int closed = 1; closed < 8; ++closed) {
        SCOPED_TRACE(closed);
        const int status = quillmoor::testing::runInChild([closed] {
            int marker[2];
            if (::pipe(marker) != 0) ::_exit(20);
            // An open descriptor is left alone: fd 1 stays this pipe when it is not closed.
            if (!(closed & 2) && ::dup2(marker[1], 1) != 1) ::_exit(21);
            ::close(marker[0]);
            ::close(marker[1]);
            for (int fd = 0; fd <= 2; ++fd)
                if (closed & (1 << fd)) ::close(fd);
            if (!openClosedStandardDescriptors().empty()) ::_exit(22);
            for (int fd = 0; fd <= 2; ++fd) {
                if (!(closed & (1 << fd))) continue;
                if (const int bad = nullCheck(fd, fd == 0 ? O_RDONLY : O_WRONLY)) ::_exit(bad + fd * 10);
            }
            struct stat out {};
            if (!(closed & 2) && (::fstat(1, &out) != 0 || !S_ISFIFO(out.st_mode))) ::_exit(30);
            // The next file opened lands above the standard three.
            const int next = ::open("/dev/null", O_RDONLY);
            ::_exit(next > 2 ? 0 : 31);
        });
        EXPECT_EQ(quillmoor::testing::exitCodeOf(status), 0);
    }
}

TEST(StandardDescriptors, NothingChangesWhenAllThreeAreOpen) {
    const int status = quillmoor::testing::runInChild([] {
        struct stat before[3], after[3];
        for (int fd = 0; fd <= 2; ++fd)
            if (::fstat(fd, &before[fd]) != 0) ::_exit(20);
        if (!openClosedStandardDescriptors().empty()) ::_exit(21);
        for (int fd = 0; fd <= 2; ++fd) {
            if (::fstat(fd, &after[fd]) != 0) ::_exit(22);
            if (after[fd].st_ino != before[fd].st_ino || after[fd].st_dev != before[fd].st_dev) ::_exit(23);
        }
        ::_exit(0);
    });
    EXPECT_EQ(quillmoor::testing::exitCodeOf(status), 0);
}

}  // namespace
}  // namespace quillmoor::platform::sys
