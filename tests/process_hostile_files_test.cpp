// The built binary against files that could hold it or make it fail badly: named pipes where the
// log or the profile directory belongs, a profile far larger than any profile, and standard
// descriptors that were closed before it started. Every run has a short time limit of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "process.hpp"
#include "pty.hpp"

namespace quillmoor::testing {
namespace {
namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

const std::string kFirstFrame = "menu exits in ";
const std::string kNotice = "Failed to log to file, using default stderr";

// A home whose workspace directories exist before the first run, so that entries in them can be
// replaced by pipes.
class HostileFiles : public ::testing::Test {
protected:
    HostileFiles() {
        for (const char* dir : {"/logs", "/hosts", "/config"}) fs::create_directories(ws(dir));
        env_ = baseEnv(home_.path());
    }
    std::string ws(const std::string& rest) const { return home_.path() + "/.quillmoor" + rest; }

    ProcessResult run(std::vector<std::string> args) const {
        ProcessSpec launch;
        launch.args = std::move(args);
        launch.env = env_;
        launch.timeoutSeconds = 5;  // killed (status 137) if it waits on a pipe
        return runQuillmoor(launch);
    }
    // `load` on a terminal, through the shell so that `redirection` applies to the program.
    PtySpec loadThroughShell(const std::string& redirection) const {
        PtySpec s;
        s.binary = "/bin/sh";
        s.args = {"-c", "exec \"$0\" load " + redirection, binaryPath()};
        s.env = env_;
        return s;
    }

    TempDir home_;
    std::map<std::string, std::string> env_;
};

TEST_F(HostileFiles, ALogThatIsANamedPipeWithoutAReaderFallsBackToStandardError) {
    // A profile directory that cannot be opened makes `load` record one entry and end, with no
    // terminal needed.
    writeFile(ws("/config/.config.toml"), "hostsDirectory = \"" + home_.path() + "/missing\"\n");
    ASSERT_EQ(::mkfifo(ws("/logs/log").c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult result = run({"load"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Using config file: " + ws("/config/.config.toml") + "\nopen " + ws("/logs/log") +
                              ": no such device or address\n");
    EXPECT_THAT(result.err, MatchesRegex("time=\"[-0-9T:]+Z\" level=info msg=\"" + kNotice +
                                         "\"\n"
                                         "time=\"[-0-9T:]+Z\" level=error msg=\"unable to access directory\" "
                                         "filepath=" +
                                         home_.path() + "/missing\n"));
    struct stat st {};
    ASSERT_EQ(::stat(ws("/logs/log").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe is left as it was";
}

TEST_F(HostileFiles, AProfileDirectoryThatIsNoDirectoryEndsWithTheFatalLineAtOnce) {
    for (const std::string kind : {"regular file", "named pipe"}) {
        SCOPED_TRACE(kind);
        fs::remove(ws("/hosts"));
        if (kind == "regular file")
            writeFile(ws("/hosts"), "x");
        else
            ASSERT_EQ(::mkfifo(ws("/hosts").c_str(), 0600), 0);
        const ProcessResult result = run({"load"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_THAT(result.err,
                    MatchesRegex("[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} readdir " +
                                 ws("/hosts") + ": not a directory\n"));
    }
    EXPECT_FALSE(fs::exists(ws("/logs/log")));
}

TEST_F(HostileFiles, AProfileBeyondOneMebibyteIsRefusedLikeAnyRejectedProfile) {
    // Content the profile reader accepts (null, then blanks): only its size can refuse it.
    writeFile(ws("/hosts/big"), "null" + std::string(std::size_t{1} << 20, ' '));
    PtySpec s;
    s.args = {"load"};
    s.env = env_;
    PtySession pty(s);
    ASSERT_TRUE(pty.waitFor(kFirstFrame)) << pty.output();
    pty.send("\r");
    EXPECT_EQ(pty.wait(5000), 1);
    EXPECT_THAT(pty.output(), HasSubstr("invalid config file. \r\n"));
    EXPECT_THAT(fileText(ws("/logs/log")),
                MatchesRegex("time=\"[-0-9T:]+Z\" level=error msg=\"config not loaded\" loadFailed=big\n"));
}

TEST_F(HostileFiles, ClosedStandardDescriptorsEndTheChooserAsDevNullWould) {
    writeFile(ws("/hosts/alpha"), "null");
    // Standard input closed reads like /dev/null: its end ends the chooser with status 1, at
    // once instead of after the countdown. Standard output closed is no terminal: status 1.
    for (const std::string redirection : {"<&-", ">&-", "<&- >&- 2>&-"}) {
        SCOPED_TRACE(redirection);
        PtySession pty(loadThroughShell(redirection));
        EXPECT_EQ(pty.wait(5000), 1);
        EXPECT_TRUE(sameModes(pty.modes(), freshPtyModes()));
    }
    EXPECT_FALSE(fs::exists(ws("/logs/log"))) << "nothing is recorded";
}

TEST_F(HostileFiles, AClosedStandardErrorIsNullWhileTheChooserRuns) {
    writeFile(ws("/hosts/alpha"), "null");
    PtySession pty(loadThroughShell("2>&-"));
    ASSERT_TRUE(pty.waitFor(kFirstFrame)) << pty.output();
    const std::string fdDir = "/proc/" + std::to_string(pty.pid()) + "/fd/";
    std::error_code error;
    EXPECT_EQ(fs::read_symlink(fdDir + "2", error).string(), "/dev/null") << error.message();
    pty.send("q");
    EXPECT_EQ(pty.wait(5000), 0);
}

}  // namespace
}  // namespace quillmoor::testing
