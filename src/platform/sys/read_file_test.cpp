// Tests of reading a regular file whole and refusing everything else.
#include "platform/sys/read_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

#include "process.hpp"

namespace quillmoor::platform::sys {
namespace {
namespace fs = std::filesystem;

// Gives each test its own temporary directory. dir_ is initialised from tmp_, so tmp_ has to stay
// declared first.
class ReadRegularFileTest : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& content) {
        const std::string path = (dir_ / name).string();
        // The temporary stream is closed at the end of this statement, so the content is on disk
        // before the path is returned. An existing file of that name is truncated, which lets the
        // tests reuse "f".
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    quillmoor::testing::TempDir tmp_;
    fs::path dir_{tmp_.path()};
};

TEST_F(ReadRegularFileTest, ReadsRegularFilesWholeWithOrWithoutALimit) {
    // The reader takes at most 65536 bytes at a time, so 200000 bytes need at least four reads.
    // The NUL at the front and the 0xff at the end would expose any handling of the content as
    // text.
    std::string big(200000, 'x');  // several reads' worth
    big[0] = '\0';
    big[199999] = '\xff';
    struct Case {
        std::string content;
        std::optional<std::size_t> limit;
    };
    // A limit equal to the size must pass. For "abcd" with limit 4 the reader asks for 5 bytes,
    // gets 4, then asks for 1 more and meets the end of the file.
    const Case cases[] = {
        {"", std::nullopt}, {"null", std::nullopt}, {big, std::nullopt}, {"", 0},
        {"abcd", 4},        {big, big.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.content.size() << " bytes, limit "
                                          << (c.limit ? std::to_string(*c.limit) : "none"));
        const FileRead read = readRegularFile(write("f", c.content), c.limit);
        EXPECT_TRUE(read.ok()) << read.error;
        EXPECT_EQ(read.error, "");
        EXPECT_EQ(read.bytes, c.content);
    }
    // "f" still holds the content of the last case, which is why the link is expected to yield
    // big.
    fs::create_symlink(path("f"), dir_ / "link");
    EXPECT_EQ(readRegularFile(path("link"), std::nullopt).bytes, big);
}

TEST_F(ReadRegularFileTest, AFileLongerThanTheLimitIsRefused) {
    const std::string file = write("f", "abcde");
    // The file has 5 bytes, so 4 is the largest limit that must refuse it, and 0 checks that a
    // zero limit is not taken for no limit.
    for (const std::size_t limit : {std::size_t{0}, std::size_t{4}}) {
        const FileRead read = readRegularFile(file, limit);
        EXPECT_FALSE(read.ok());
        EXPECT_EQ(read.error, file + ": too large");
        EXPECT_LE(read.bytes.size(), limit);
        EXPECT_TRUE(read.tooLarge);
    }
}

TEST_F(ReadRegularFileTest, EverythingButARegularFileIsRefusedAtOnce) {
    fs::create_directory(dir_ / "sub");
    // Nothing opens this pipe for writing, so a plain blocking open for reading would wait here.
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir_ / "zero-link");
    fs::create_symlink(dir_ / "missing", dir_ / "dangling");
    struct Case {
        std::string path;
        std::string error;
    };
    // The explicit length 11 in the last row keeps the NUL and the "x" after the nine characters
    // of "/dev/zero". The error must quote that whole path, and must be "invalid argument" instead
    // of the answer for the device.
    const Case cases[] = {
        {path("sub"), path("sub") + ": not a regular file"},
        {path("pipe"), path("pipe") + ": not a regular file"},  // no writer: must not wait for one
        {"/dev/zero", "/dev/zero: not a regular file"},         // would never end
        {path("zero-link"), path("zero-link") + ": not a regular file"},
        {path("missing"), "open " + path("missing") + ": no such file or directory"},
        {path("dangling"), "open " + path("dangling") + ": no such file or directory"},
        {std::string("/dev/zero\0x", 11), "open " + std::string("/dev/zero\0x", 11) + ": invalid argument"},
    };
    for (const auto& c : cases) {
        // Both runs expect the same error, because the file type is checked before the size is
        // compared with the limit.
        for (const auto limit : {std::optional<std::size_t>{}, std::optional<std::size_t>{1 << 20}}) {
            SCOPED_TRACE(c.path);
            const auto start = std::chrono::steady_clock::now();
            const FileRead read = readRegularFile(c.path, limit);
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
            EXPECT_FALSE(read.ok());
            EXPECT_EQ(read.error, c.error);
            // A refusal has to come before the first read, so not even a few zero bytes from the
            // device may show up.
            EXPECT_EQ(read.bytes, "");
            EXPECT_FALSE(read.tooLarge);
        }
    }
}

TEST_F(ReadRegularFileTest, AnUnreadableFileIsAnOpenError) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads whatever the permission bits say";
    const std::string locked = write("locked", "null");
    fs::permissions(locked, fs::perms::none);
    const FileRead read = readRegularFile(locked, std::nullopt);
    // The refusal comes from open itself, hence the "open" prefix and no bytes.
    EXPECT_EQ(read.error, "open " + locked + ": permission denied");
    EXPECT_EQ(read.bytes, "");
}

}  // namespace
}  // namespace quillmoor::platform::sys
