// Tests of reading a chosen profile file whole.
#include "cmd/load_read.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <new>

#include "child.hpp"
#include "process.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define QM_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QM_TEST_UNDER_ASAN 1
#endif
#endif

namespace quillmoor::cmd {
namespace {
namespace fs = std::filesystem;

class ReadProfileBytesTest : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& content) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    quillmoor::testing::TempDir tmp_;
    fs::path dir_{tmp_.path()};
};

TEST_F(ReadProfileBytesTest, ReadsTheWholeFileByteForByte) {
    std::string big(100000, 'x');
    big[0] = '\0';
    big[99999] = '\xff';
    const std::string cases[] = {"", "null", "{\"hostname\":\"db\"}\n", big};
    for (const auto& content : cases) EXPECT_EQ(readProfileBytes(write("p", content)), content);
}

TEST_F(ReadProfileBytesTest, WhatCannotBeReadReadsAsNothing) {
    fs::create_directory(dir_ / "sub");
    EXPECT_EQ(readProfileBytes((dir_ / "sub").string()), "");
    EXPECT_EQ(readProfileBytes((dir_ / "missing").string()), "");
    fs::create_symlink(dir_ / "missing", dir_ / "dangling");
    EXPECT_EQ(readProfileBytes((dir_ / "dangling").string()), "");
    ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(readProfileBytes((dir_ / "pipe").string()), "");
    if (geteuid() != 0) {  // root reads whatever the permission bits say
        const std::string locked = write("locked", "null");
        fs::permissions(locked, fs::perms::none);
        EXPECT_EQ(readProfileBytes(locked), "");
    }
}

TEST_F(ReadProfileBytesTest, AFileBeyondTheBoundReadsAsNothing) {
    // Content the profile reader would accept, so that only the bound can refuse it.
    const std::string atBound = "null" + std::string(maxProfileBytes - 4, ' ');
    // Compared by size first: a failure must not print a megabyte of blanks.
    const std::string whole = readProfileBytes(write("at-bound", atBound));
    EXPECT_EQ(whole.size(), atBound.size());
    EXPECT_TRUE(whole == atBound);
    EXPECT_EQ(readProfileBytes(write("one-more", atBound + " ")).size(), 0u);
}

TEST_F(ReadProfileBytesTest, AHugeSparseFileIsRefusedWithoutTakingItsSizeInMemory) {
#if defined(QM_TEST_UNDER_ASAN)
    GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
#else
    const std::string path = (dir_ / "huge").string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    const off_t size = off_t{3} << 30;  // 3 GiB of holes: nothing on disk
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    // In a child limited to 1 GiB of address space, ended by an alarm: reading or reserving the
    // whole file there ends it with bad_alloc, and reading it takes seconds.
    const int status = quillmoor::testing::runInChild([&] {
        ::alarm(5);
        const rlimit limit{rlim_t{1} << 30, rlim_t{1} << 30};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(4);
        try {
            ::_exit(readProfileBytes(path).empty() ? 0 : 2);
        } catch (const std::bad_alloc&) {
            ::_exit(3);
        }
    });
    EXPECT_EQ(quillmoor::testing::exitCodeOf(status), 0) << "2: read, 3: bad_alloc, 14+128: took too long";
#endif
}

}  // namespace
}  // namespace quillmoor::cmd
