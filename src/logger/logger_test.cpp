#include "logger/logger.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>

#include "captured_output.hpp"
#include "logger/writer.hpp"
#include "platform/settings/store.hpp"
#include "process.hpp"
#include "pty_pair.hpp"

namespace quillmoor::logger {
namespace {
namespace fs = std::filesystem;

using quillmoor::testing::FdRedirect;
using quillmoor::testing::fileText;
using Output = quillmoor::testing::CapturedOutput;

// A pseudo-terminal in raw mode, so what is written to the slave is read unchanged.
struct Pty : quillmoor::testing::PtyPair {
    Pty() {
        termios t = modes();
        ::cfmakeraw(&t);
        setModes(t);
    }
    // Reads until `lines` line feeds have arrived (or a second has passed without more).
    std::string drain(int lines) { return takeLines(lines, 1000); }
};

const std::string notice = "Failed to log to file, using default stderr";
const std::string shrug = "\xc2\xaf\\_(\xe3\x83\x84)_/\xc2\xaf";
const std::string esc = "\x1b";

// Replaces the clock-dependent time item of plain lines by "time=T".
std::string withoutTime(const std::string& lines) {
    static const std::regex stamp(R"(time="\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ")");
    return std::regex_replace(lines, stamp, "time=T");
}

// Replaces the elapsed seconds of coloured lines by "[S]".
std::string withoutSeconds(const std::string& lines) {
    static const std::regex seconds(R"(\[\d{4,}\])");
    return std::regex_replace(lines, seconds, "[S]");
}

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        oldMask_ = ::umask(022);
        settings().reset();
        settings().setDefault("logsDirectory", (dir_ / "logs").string());
        settings().setDefault("logfile", "log");
        settings().setDefault("logLevel", "debug");
        fs::create_directory(dir_ / "logs");
    }
    void TearDown() override {
        settings().reset();
        ::umask(oldMask_);
    }
    static platform::settings::Store& settings() { return platform::settings::global(); }
    fs::path logPath() const { return dir_ / "logs" / "log"; }
    Output record(const Log& entry) {
        return quillmoor::testing::captureOutput([&] { Lgr(entry); });
    }

    quillmoor::testing::TempDir tmp_;
    fs::path dir_{tmp_.path()};
    mode_t oldMask_ = 0;
};

TEST_F(LoggerTest, EachKindWritesOneLine) {
    const struct {
        Log entry;
        std::string line;
    } cases[] = {
        {{"info", {{"file", "pg01"}}, "created"}, "time=T level=info msg=created file=pg01\n"},
        {{"warn", {{"add config", "empty form"}}, "zero length input value not allowed"},
         "time=T level=warning msg=\"zero length input value not allowed\" add config=\"empty form\"\n"},
        {{"error", {{"loadFailed", "pg01"}}, "config not loaded"},
         "time=T level=error msg=\"config not loaded\" loadFailed=pg01\n"},
        {{"info", {{"host", "a\"b\\c\td\xc3\xa9"}}, ""},
         "time=T level=info host=\"a\\\"b\\\\c\\td\xc3\xa9\"\n"},
    };
    for (const auto& c : cases) {
        fs::remove(logPath());
        const Output o = record(c.entry);
        EXPECT_EQ(withoutTime(fileText(logPath())), c.line) << c.entry.Type;
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "");
    }
}

TEST_F(LoggerTest, UnknownKindShrugsAndLeavesAnEmptyFile) {
    for (const std::string type : {"Info", "", "warning"}) {
        fs::remove(logPath());
        const Output o = record({type, {{"file", "pg01"}}, "created"});
        EXPECT_EQ(o.out, shrug + "\n") << type;
        EXPECT_EQ(o.err, "");
        ASSERT_TRUE(fs::exists(logPath())) << type;
        EXPECT_EQ(fileText(logPath()), "");
        struct stat st {};
        ASSERT_EQ(::stat(logPath().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u);  // 0666 less the mask 022
    }
}

TEST_F(LoggerTest, AnyLogLevelWritesTheThreeKinds) {
    for (const std::string level : {"debug", "DEBUG", "", "info"}) {
        fs::remove(logPath());
        settings().setDefault("logLevel", level);
        record({"info", {}, "one"});
        record({"warn", {}, "two"});
        EXPECT_EQ(withoutTime(fileText(logPath())),
                  "time=T level=info msg=one\ntime=T level=warning msg=two\n")
            << level;
    }
}

TEST_F(LoggerTest, AppendsAfterExistingLines) {
    std::ofstream(logPath()) << "earlier line\n";
    record({"info", {{"loaded", "pg01"}}, "config loading to ui"});
    record({"error", {{"filepath", "/x"}}, "unable to access directory"});
    EXPECT_EQ(withoutTime(fileText(logPath())),
              "earlier line\n"
              "time=T level=info msg=\"config loading to ui\" loaded=pg01\n"
              "time=T level=error msg=\"unable to access directory\" filepath=/x\n");
}

TEST_F(LoggerTest, UnopenablePathFallsBackToStandardError) {
    fs::create_directory(dir_ / "logs" / "adir");
    const struct {
        std::string directory;
        std::string file;
        std::string reason;
    } cases[] = {
        {(dir_ / "missing").string(), "log", "no such file or directory"},
        {(dir_ / "logs").string(), "adir", "is a directory"},
        {"", "", "is a directory"},  // both settings empty: the path is "/"
    };
    for (const auto& c : cases) {
        settings().setDefault("logsDirectory", c.directory);
        settings().setDefault("logfile", c.file);
        const std::string path = c.directory + "/" + c.file;
        const Output o = record({"warn", {{"duplicate file", "pg01"}}, "dup"});
        EXPECT_EQ(o.out, "open " + path + ": " + c.reason + "\n");
        EXPECT_EQ(withoutTime(o.err), "time=T level=info msg=\"" + notice +
                                          "\"\ntime=T level=warning msg=dup duplicate file=pg01\n");
        EXPECT_FALSE(fs::exists(dir_ / "missing"));
        EXPECT_TRUE(fs::is_directory(dir_ / "logs" / "adir"));
    }
}

TEST_F(LoggerTest, UnopenablePathWithUnknownKindShrugsAfterTheNotice) {
    settings().setDefault("logsDirectory", (dir_ / "missing").string());
    const Output o = record({"bogus", {}, "x"});
    EXPECT_EQ(o.out,
              "open " + (dir_ / "missing" / "log").string() + ": no such file or directory\n" + shrug + "\n");
    EXPECT_EQ(withoutTime(o.err), "time=T level=info msg=\"" + notice + "\"\n");
}

TEST_F(LoggerTest, TerminalDestinationsGetTheColouredLayout) {
    Pty pty;
    ASSERT_FALSE(pty.path().empty());
    const fs::path device = pty.path();

    // The log path names the terminal.
    settings().setDefault("logsDirectory", device.parent_path().string());
    settings().setDefault("logfile", device.filename().string());
    Output o = record({"error", {{"loadFailed", "pg 01"}}, "config not loaded"});
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(withoutSeconds(pty.drain(1)), esc + "[31mERRO" + esc + "[0m[S] config not loaded" +
                                                std::string(27, ' ') + "  " + esc + "[31mloadFailed" + esc +
                                                "[0m=\"pg 01\"\n");

    // Standard error is the terminal and the log file cannot be opened.
    settings().setDefault("logsDirectory", (dir_ / "missing").string());
    settings().setDefault("logfile", "log");
    {
        FdRedirect errGuard(2, pty.slave());
        const int outFd = ::open((dir_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        FdRedirect outGuard(1, outFd);
        Lgr({"info", {{"file", "pg01"}}, "created"});
        outGuard.restore();
        ::close(outFd);
    }
    EXPECT_EQ(fileText(dir_ / "out"),
              "open " + (dir_ / "missing" / "log").string() + ": no such file or directory\n");
    EXPECT_EQ(withoutSeconds(pty.drain(2)), esc + "[36mINFO" + esc + "[0m[S] " + notice + "  \n" + esc +
                                                "[36mINFO" + esc + "[0m[S] created" + std::string(37, ' ') +
                                                "  " + esc + "[36mfile" + esc + "[0m=pg01\n");
}

TEST_F(LoggerTest, LineThatCannotBeWrittenIsReported) {
    settings().setDefault("logsDirectory", "/dev");
    settings().setDefault("logfile", "full");
    const Output o = record({"info", {}, "lost"});
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "Failed to write to log, write /dev/full: no space left on device\n");
}

TEST_F(LoggerTest, WriterThresholdAndLayoutByDestination) {
    const fs::path path = dir_ / "writer.log";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ASSERT_GE(fd, 0);
    Writer writer;
    writer.setOutput(fd);
    writer.log(Level::Debug, "hidden at info");
    writer.log(Level::Fatal, "database.new: Cannot establish connection to db1: bad");
    writer.setThreshold(Level::Debug);
    writer.log(Level::Debug, "shown", {{"n", std::int64_t{5}}});
    writer.setThreshold(Level::Error);
    writer.log(Level::Warning, "hidden at error");
    writer.log(Level::Error, "kept");
    ::close(fd);
    EXPECT_EQ(withoutTime(fileText(path)),
              "time=T level=fatal msg=\"database.new: Cannot establish connection to db1: bad\"\n"
              "time=T level=debug msg=shown n=5\n"
              "time=T level=error msg=kept\n");
}

TEST_F(LoggerTest, WriterReportsAFailedWrite) {
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    const Output o = quillmoor::testing::captureOutput([&] {
        Writer writer;
        writer.setOutput(full, "/dev/full");
        writer.log(Level::Info, "lost");
    });
    ::close(full);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "Failed to write to log, write /dev/full: no space left on device\n");
}

}  // namespace
}  // namespace quillmoor::logger
