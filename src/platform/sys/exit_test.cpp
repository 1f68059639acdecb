/*
 * Checks the lines a flow ends with and the wording of system errors. Output is caught at the
 * descriptor, because the code under test calls write directly and bypasses the C++ streams.
 */
#include "platform/sys/exit.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <regex>

#include "captured_output.hpp"
#include "process_ending.hpp"

namespace quillmoor::platform::sys {
namespace {

// Runs `body` with file descriptor `fd` sent to a temporary file and gives back what was written.
template <typename Body>
std::string captureFd(int fd, Body body) {
    quillmoor::testing::CapturedFd captured(fd);
    body();
    return captured.text();
}

TEST(FatalLine, StampsTheMessageAndEndsWithStatusOne) {
    struct Case {
        std::string message;
        std::string tail;
    };
    for (const Case& c : {Case{"boom", "boom\n"}, Case{"ends in newline\n", "ends in newline\n"}}) {
        std::optional<int> status;
        // endingStatus sits inside the captured body, so the Exit thrown by fatalLine is turned
        // into a status there and captureFd can still return the text.
        std::string err = captureFd(
            STDERR_FILENO, [&] { status = quillmoor::testing::endingStatus([&] { fatalLine(c.message); }); });
        EXPECT_EQ(status, 1);
        // The tail is spliced in as a pattern, so messages added to the table must not contain
        // regex metacharacters.
        EXPECT_TRUE(std::regex_match(err, std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )" + c.tail)))
            << err;
    }
}

TEST(MessageLine, AddsOneLineFeed) {
    EXPECT_EQ(captureFd(STDOUT_FILENO, [] { messageLine("invalid config file. "); }),
              "invalid config file. \n");
}

TEST(ErrorText, LowerCasesTheSystemDescription) {
    EXPECT_EQ(errorText(ENOENT), "no such file or directory");
    EXPECT_EQ(pathError("open", "/x/log", EACCES), "open /x/log: permission denied");
}

}  // namespace
}  // namespace quillmoor::platform::sys
