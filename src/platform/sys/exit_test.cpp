#include "platform/sys/exit.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <regex>

namespace quillmoor::platform::sys {
namespace {

// Runs `body` with file descriptor `fd` sent to a temporary file and gives back what was written.
template <typename Body>
std::string captureFd(int fd, Body body) {
    std::FILE* tmp = std::tmpfile();
    int saved = dup(fd);
    dup2(fileno(tmp), fd);
    body();
    dup2(saved, fd);
    close(saved);
    std::string out;
    std::rewind(tmp);
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, tmp)) > 0) out.append(buf, n);
    std::fclose(tmp);
    return out;
}

TEST(FatalLine, StampsTheMessageAndEndsWithStatusOne) {
    struct Case {
        std::string message;
        std::string tail;
    };
    for (const Case& c : {Case{"boom", "boom\n"}, Case{"ends in newline\n", "ends in newline\n"}}) {
        int status = -1;
        std::string err = captureFd(STDERR_FILENO, [&] {
            try {
                fatalLine(c.message);
            } catch (const Exit& e) {
                status = e.status;
            }
        });
        EXPECT_EQ(status, 1);
        EXPECT_TRUE(std::regex_match(err, std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )" + c.tail)))
            << err;
    }
}

TEST(MessageLine, AddsOneLineFeed) {
    EXPECT_EQ(captureFd(STDOUT_FILENO, [] { messageLine("invalid config file. "); }), "invalid config file. \n");
}

TEST(ErrorText, LowerCasesTheSystemDescription) {
    EXPECT_EQ(errorText(ENOENT), "no such file or directory");
    EXPECT_EQ(pathError("open", "/x/log", EACCES), "open /x/log: permission denied");
}

}  // namespace
}  // namespace quillmoor::platform::sys
