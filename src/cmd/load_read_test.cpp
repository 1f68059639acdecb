// Tests of reading a chosen profile file whole.
#include "cmd/load_read.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "process.hpp"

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

}  // namespace
}  // namespace quillmoor::cmd
