/*
 * Checks the activity log from the outside, by what reaches the log file, standard output and
 * standard error. Most tests go through Lgr, which takes its path and level from the process-wide
 * settings store that the fixture resets around each test; a few drive a Writer directly on a
 * descriptor of their own. Cases where faulty code could wait for ever or be killed by a signal
 * run in a forked child under an alarm, and its output comes back through a report. Time stamps
 * and elapsed seconds are replaced by fixed marks, so that whole lines can be compared. A derived
 * fixture mounts a tiny tmpfs to cut lines short on a full disk.
 */
#include "logger/logger.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>

#include "captured_output.hpp"
#include "child.hpp"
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
    // Without raw mode the terminal's output processing would turn each line feed into a carriage
    // return and a line feed, and the exact comparisons of drained text would fail.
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
    // The pattern insists on the suffix Z, which local time gets only because SetUp sets TZ to
    // UTC; a stamp with a numeric offset would stay in the text and fail the comparison.
    static const std::regex stamp(R"(time="\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ")");
    return std::regex_replace(lines, stamp, "time=T");
}

// Replaces the elapsed seconds of coloured lines by "[S]".
std::string withoutSeconds(const std::string& lines) {
    // At least four digits are required, so a shorter, unpadded number is left as it is and shows
    // up as a mismatch.
    static const std::regex seconds(R"(\[\d{4,}\])");
    return std::regex_replace(lines, seconds, "[S]");
}

// Runs `body` in a forked child with its standard output and error captured; an alarm ends the
// child after `seconds`, so code that would wait for ever fails the test instead of hanging it.
// nullopt when the child did not end normally (killed by the alarm or by another signal).
std::optional<Output> recordInChild(const std::function<void()>& body, unsigned seconds = 5) {
    // The callback runs in the child, so redirections, the alarm and anything fatal stay away from
    // the test process; only the captured text crosses over.
    quillmoor::testing::ReportingChild child([&](int report) {
        ::alarm(seconds);
        const Output o = quillmoor::testing::captureOutput(body);
        // One stream carries both outputs, standard output first, with a NUL between them. The
        // parent splits at the first NUL, so this holds only while standard output has none
        // itself.
        const std::string text = o.out + '\0' + o.err;
        // A write may take fewer bytes than offered, so the loop continues from where the last one
        // stopped. If it gives up early, the parent sees a shortened report, or no separator at
        // all.
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(report, text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
    });
    // The report is read before the child is waited for; the other way round, a child blocked on a
    // long report and a parent waiting for its exit would hold each other up.
    const std::string text = child.readReport();
    const int status = child.wait();
    const auto split = text.find('\0');
    // A missing separator counts as a failure as well, so an empty capture (a lone NUL) is told
    // apart from a report that never arrived.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || split == std::string::npos) return std::nullopt;
    return Output{text.substr(0, split), text.substr(split + 1)};
}

// Gives each test an empty logs directory and known settings. The store, the time zone and the
// umask belong to the whole process, so tests of this fixture must not run on parallel threads.
class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        // A fixed mask makes the mode of a created log predictable: 0666 less 022 is 0644. The
        // previous mask is kept for TearDown.
        oldMask_ = ::umask(022);
        settings().reset();
        // The keys are set here in mixed case while Lgr asks for "logsdirectory" and "loglevel",
        // so these tests rely on the store finding a key whatever its case.
        settings().setDefault("logsDirectory", (dir_ / "logs").string());
        settings().setDefault("logfile", "log");
        settings().setDefault("logLevel", "debug");
        // Lgr creates a missing file but no directory, so without this the ordinary tests would
        // all take the fallback to standard error.
        fs::create_directory(dir_ / "logs");
    }
    void TearDown() override {
        settings().reset();
        ::umask(oldMask_);
    }
    static platform::settings::Store& settings() { return platform::settings::global(); }
    fs::path logPath() const { return dir_ / "logs" / "log"; }
    // Runs Lgr in the test process itself; use recordInChild where the call might block or raise a
    // signal.
    Output record(const Log& entry) {
        return quillmoor::testing::captureOutput([&] { Lgr(entry); });
    }

    // Must be declared before dir_, which is initialised from its path; members are set up in the
    // order of declaration.
    quillmoor::testing::TempDir tmp_;
    fs::path dir_{tmp_.path()};
    mode_t oldMask_ = 0;
};

// The last case has an empty message, which drops the msg item altogether, and a value whose
// quote, backslash and tab are escaped while its UTF-8 bytes pass through unchanged. A key with a
// space is written without quotes.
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
        // Lgr appends, so the line of the previous case has to go before the whole file can be
        // compared.
        fs::remove(logPath());
        const Output o = record(c.entry);
        EXPECT_EQ(withoutTime(fileText(logPath())), c.line) << c.entry.Type;
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "");
    }
}

// The file is created and opened before the Type is looked at, which is why an entry that is
// refused still leaves an empty log. The match is exact: "Info" fails on its capital, and
// "warning" is the printed level name, not a Type.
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

// Only the exact text "debug" selects the Debug threshold and anything else gives Info. Since
// entries are written at Info or more severe, the setting makes no difference to them.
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

// A failed open leaves the Writer on standard error, so the notice and the entry both land there,
// while the reason goes to standard output. An existing directory passes the existence check in
// Lgr and is refused only by the open for writing.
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

// The open failure is dealt with before the Type, so its message precedes the shrug on standard
// output, and the notice is the only line on standard error.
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
    // The device path is split in two because Lgr joins directory and file name with a slash
    // again.
    settings().setDefault("logfile", device.filename().string());
    Output o = record({"error", {{"loadFailed", "pg 01"}}, "config not loaded"});
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
    // The message is padded to 44 columns: 17 characters of "config not loaded" and 27 spaces. One
    // space follows, and another stands before each field, hence the two extra ones.
    EXPECT_EQ(withoutSeconds(pty.drain(1)), esc + "[31mERRO" + esc + "[0m[S] config not loaded" +
                                                std::string(27, ' ') + "  " + esc + "[31mloadFailed" + esc +
                                                "[0m=\"pg 01\"\n");

    // Standard error is the terminal and the log file cannot be opened.
    settings().setDefault("logsDirectory", (dir_ / "missing").string());
    settings().setDefault("logfile", "log");
    {
        // Standard error has to be the terminal itself here, since the Writer picks its layout by
        // asking the descriptor; record would put a capture in its place.
        FdRedirect errGuard(2, pty.slave());
        const int outFd = ::open((dir_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        FdRedirect outGuard(1, outFd);
        Lgr({"info", {{"file", "pg01"}}, "created"});
        outGuard.restore();
        ::close(outFd);
    }
    EXPECT_EQ(fileText(dir_ / "out"),
              "open " + (dir_ / "missing" / "log").string() + ": no such file or directory\n");
    // Two lines are awaited, the notice and the entry. The notice is 43 characters long, so one
    // space of padding and the one after it make the two before its line feed.
    EXPECT_EQ(withoutSeconds(pty.drain(2)), esc + "[36mINFO" + esc + "[0m[S] " + notice + "  \n" + esc +
                                                "[36mINFO" + esc + "[0m[S] created" + std::string(37, ' ') +
                                                "  " + esc + "[36mfile" + esc + "[0m=pg01\n");
}

// /dev/full opens normally and refuses writes with ENOSPC, so the fallback is not taken: the entry
// is lost and only the failure is reported.
TEST_F(LoggerTest, LineThatCannotBeWrittenIsReported) {
    settings().setDefault("logsDirectory", "/dev");
    settings().setDefault("logfile", "full");
    const Output o = record({"info", {}, "lost"});
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "Failed to write to log, write /dev/full: no space left on device\n");
}

// Levels are ordered with the most severe as the smallest number, and a line is dropped when its
// number exceeds the threshold. At the initial Info (3), Debug (4) is dropped and Fatal (0) is
// written; at Error (1), Warning (2) is dropped.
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

// The name given to setOutput is used only for the notice; the write itself goes through the
// descriptor.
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

namespace quillmoor::logger {
namespace {

TEST_F(LoggerTest, LogPathsThatTakeNoWriterFallBackAtOnce) {
    // A named pipe that nothing reads, and a socket: neither can be opened for writing.
    ASSERT_EQ(::mkfifo(logPath().c_str(), 0600), 0);
    const fs::path socketPath = dir_ / "logs" / "sock";
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit sun_path with its terminating NUL; otherwise snprintf would cut it and the
    // socket would be bound under another name.
    ASSERT_LT(socketPath.string().size(), sizeof address.sun_path);
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Even a socket that is listening cannot be opened as a file; the open gives ENXIO, as it does
    // for the pipe.
    ASSERT_EQ(::listen(sock, 1), 0);

    for (const std::string file : {"log", "sock"}) {
        settings().setDefault("logfile", file);
        const std::string path = (dir_ / "logs" / file).string();
        const auto start = std::chrono::steady_clock::now();
        const auto o = recordInChild([] { Lgr({"info", {{"file", "pg01"}}, "created"}); });
        ASSERT_TRUE(o.has_value()) << file << ": recording the entry did not end";
        // The limit lies below the child's alarm of five seconds, so a slow fallback fails here
        // even when the child does end.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_EQ(o->out, "open " + path + ": no such device or address\n");
        EXPECT_EQ(withoutTime(o->err),
                  "time=T level=info msg=\"" + notice + "\"\ntime=T level=info msg=created file=pg01\n");
    }
    ::close(sock);
}

TEST_F(LoggerTest, ANamedPipeWithAReaderGetsTheLineUnlessItIsFull) {
    ASSERT_EQ(::mkfifo(logPath().c_str(), 0600), 0);
    // A non-blocking open for reading succeeds without a writer. It has to come first, because
    // Lgr's own open is refused while the pipe has no reader.
    const int reader = ::open(logPath().c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // Someone watching the log through a pipe sees each entry as it is recorded.
    const auto o = recordInChild([] { Lgr({"info", {{"file", "pg01"}}, "created"}); });
    ASSERT_TRUE(o.has_value());
    EXPECT_EQ(o->out, "");
    EXPECT_EQ(o->err, "");
    char buffer[512];
    // The line is still in the pipe after the child has gone, since this end stayed open. One read
    // takes all of it and leaves the pipe empty for the next part.
    const ssize_t n = ::read(reader, buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    EXPECT_EQ(withoutTime(std::string(buffer, static_cast<std::size_t>(n))),
              "time=T level=info msg=created file=pg01\n");

    // A reader that has stopped reading: once the pipe is full the entry is dropped with the
    // write-failure notice instead of waiting for room.
    const int filler = ::open(logPath().c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(filler, 0);
    const std::string block(4096, 'x');
    // Writes of 4096 bytes go into a Linux pipe whole or not at all. With the usual capacity of
    // 65536 bytes, 16 blocks fill it completely, leaving no room even for a short line.
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    // Makes sure that the loop ended because the pipe was full and not through some other error.
    ASSERT_EQ(errno, EAGAIN);
    const auto full = recordInChild([] { Lgr({"info", {{"file", "pg02"}}, "created"}); });
    ASSERT_TRUE(full.has_value()) << "recording into a full pipe did not end";
    EXPECT_EQ(full->out, "");
    EXPECT_EQ(full->err, "Failed to write to log, write " + logPath().string() + ": resource temporarily unavailable\n");
    ::close(filler);
    ::close(reader);
}

TEST_F(LoggerTest, WriterSurvivesAPipeWhoseReaderHasGone) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    // The read end was closed before the fork, so the child holds none either and the write meets
    // a broken pipe. Were SIGPIPE to kill the child, the result would be nullopt.
    const auto o = recordInChild([&] {
        Writer writer;
        writer.setOutput(ends[1], "/x/log");
        writer.log(Level::Info, "lost");
    });
    ::close(ends[1]);
    ASSERT_TRUE(o.has_value()) << "the write to a pipe without a reader ended the process";
    EXPECT_EQ(o->err, "Failed to write to log, write /x/log: broken pipe\n");
}

TEST_F(LoggerTest, AWriterThatNeverLetsGoOfTheFileHoldsUpNoEntry) {
    std::ofstream(logPath()) << "earlier line\n";
    // Another process holding the file and stopped there, as far as the entry can tell.
    const int holder = ::open(logPath().c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    // An flock belongs to the open file description, so it also shuts out the descriptor that Lgr
    // opens for itself in the child. AppendHold gives up after 200 tries a millisecond apart, well
    // within the alarm, and the entry is then appended without a look at the file's end.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const auto o = recordInChild([] { Lgr({"info", {{"file", "pg01"}}, "created"}); });
    ::close(holder);
    ASSERT_TRUE(o.has_value()) << "the entry waited for the holder";
    EXPECT_EQ(o->err, "");
    EXPECT_EQ(withoutTime(fileText(logPath())), "earlier line\ntime=T level=info msg=created file=pg01\n");
}

TEST_F(LoggerTest, ProcessesWritingAtOnceNeverLeaveAnEmptyLine) {
    // Lines long enough that many of them straddle a page of the file, which the kernel fills
    // one page at a time: a process looking at the file's end in between sees a cut line.
    constexpr int processes = 30, entries = 60;
    // Used as a starting gate: nothing is written to it, and the children's reads return at end of
    // file once every copy of the write end is closed. That is why each child closes its own copy
    // first.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(go[1]);
            char byte;
            // Every child starts when the pipe closes, all at once.
            (void)::read(go[0], &byte, 1);
            // The remainder is taken of the product 37 * e, so message lengths run from 200 to at
            // most 1099: e = 24 gives 200 + 888, and e = 25 gives 200 + 925 % 900 = 225. The child
            // leaves through _exit so that it runs neither the rest of the test nor the removal of
            // the shared directory.
            for (int e = 0; e < entries; ++e)
                Lgr({"info", {{"writer", std::to_string(p)}}, std::string(200 + 37 * e % 900, 'a' + e % 26)});
            ::_exit(0);
        }
        children.push_back(child);
    }
    ::close(go[0]);
    ::close(go[1]);
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string text = fileText(logPath());
    int lines = 0;
    for (std::size_t start = 0; start < text.size();) {
        const auto end = text.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "the log ends inside a line";
        // An empty line would begin with its line feed and fail here. Two entries glued together
        // would pass, but the total below would then fall short of 30 * 60 = 1800.
        ASSERT_EQ(text.compare(start, 5, "time="), 0) << "line " << lines + 1 << ": " << text.substr(start, 40);
        ++lines;
        start = end + 1;
    }
    EXPECT_EQ(lines, processes * entries);
}

// A tmpfs of a few pages whose space the test can use up, to see what a full disk does to the log.
class FullDiskLog : public LoggerTest {
protected:
    void SetUp() override {
        // The base goes first: it creates the directory to mount in and resets the settings, which
        // would undo the log directory chosen below.
        LoggerTest::SetUp();
        if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
        mount_ = (dir_ / "small").string();
        fs::create_directory(mount_);
        if (::mount("tmpfs", mount_.c_str(), "tmpfs", 0, "size=16k") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        // TearDown runs after a skip too, so it needs to know whether there is anything to
        // unmount.
        mounted_ = true;
        settings().setDefault("logsDirectory", mount_);
    }
    void TearDown() override {
        // The mount goes before the temporary directory is removed. Detaching works even if a
        // descriptor on it is still open after a failed assertion.
        if (mounted_) ::umount2(mount_.c_str(), MNT_DETACH);
        LoggerTest::TearDown();
    }
    std::string log() const { return mount_ + "/log"; }
    std::string filler() const { return mount_ + "/filler"; }
    // Fills every free block with a file of its own, so that only `room` bytes are left at the
    // end of the log's last block.
    void leaveRoomInLog(std::size_t room) {
        struct stat st {};
        ASSERT_EQ(::stat(log().c_str(), &st), 0);
        const auto block = static_cast<std::size_t>(st.st_blksize);
        // With a 13-byte log and blocks of 4096 bytes this is 4083. The outer remainder turns a
        // log that ends exactly on a block boundary into 0, not a whole block.
        const std::size_t fill = (block - static_cast<std::size_t>(st.st_size) % block) % block;
        // Strictly greater, because the padding ends with a line feed of its own; the unsigned
        // fill - room - 1 would otherwise wrap round.
        ASSERT_GT(fill, room);
        // For a room of 10 this adds 4072 letters and a line feed, taking 13 bytes to 4086. The
        // stream is closed at the end of the statement, so the padding is in the file before the
        // filler takes the rest.
        std::ofstream(log(), std::ios::app) << std::string(fill - room - 1, 'p') << '\n';
        const int fd = ::open(filler().c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        const std::string chunk(4096, 'f');
        while (::write(fd, chunk.data(), chunk.size()) > 0) {
        }
        ::close(fd);
    }

    std::string mount_;
    bool mounted_ = false;
};

TEST_F(FullDiskLog, TheEntryAfterACutLineStartsOnALineOfItsOwn) {
    std::ofstream(log()) << "earlier line\n";
    leaveRoomInLog(10);
    const std::string before = fileText(log());

    // The first entry is cut after ten bytes; another process records the next one.
    const auto cut = recordInChild([] { Lgr({"info", {{"file", "pg01"}}, "created"}); });
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(cut->err, "Failed to write to log, write " + log() + ": no space left on device\n");
    const std::string afterCut = fileText(log());
    // Exactly the room left was used, which shows that the write was partial and not refused
    // outright.
    ASSERT_EQ(afterCut.size(), before.size() + 10);
    ASSERT_NE(afterCut.back(), '\n');

    // Removing the filler gives its blocks back, so the next entry has space.
    ASSERT_EQ(::unlink(filler().c_str()), 0);
    // This child has a new Writer with no memory of the cut, so the repair rests on endsMidLine
    // reading the last byte of the file.
    const auto next = recordInChild([] { Lgr({"error", {{"loadFailed", "pg02"}}, "config not loaded"}); });
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->err, "");
    const std::string after = fileText(log());
    // Nothing already in the file is touched; the cut line is ended, and the entry is whole.
    ASSERT_EQ(after.substr(0, afterCut.size()), afterCut);
    EXPECT_EQ(withoutTime(after.substr(afterCut.size())),
              "\ntime=T level=error msg=\"config not loaded\" loadFailed=pg02\n");

    // A log that ends with a line feed gets no empty line.
    Lgr({"info", {{"file", "pg03"}}, "created"});
    EXPECT_EQ(withoutTime(fileText(log()).substr(after.size())), "time=T level=info msg=created file=pg03\n");
}

TEST_F(FullDiskLog, TheWriterRemembersTheLineItCut) {
    std::ofstream(log()) << "earlier line\n";
    leaveRoomInLog(10);
    const std::string before = fileText(log());
    // A descriptor that cannot read the file back: only the writer itself knows what it left.
    const int fd = ::open(log().c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    Writer writer;
    // midLine is left false, so the line feed expected later can come only from what the Writer
    // records about its own partial write.
    writer.setOutput(fd, log());
    const Output cut = quillmoor::testing::captureOutput([&] { writer.log(Level::Info, "created"); });
    EXPECT_EQ(cut.err, "Failed to write to log, write " + log() + ": no space left on device\n");
    ASSERT_EQ(::unlink(filler().c_str()), 0);
    // After ten bytes went out, the last one was not a line feed, so this line starts with one. It
    // is then written whole, which clears the mark, and "third" gets no extra line feed.
    writer.log(Level::Info, "second");
    writer.log(Level::Info, "third");
    ::close(fd);
    const std::string after = fileText(log());
    ASSERT_EQ(after.substr(0, before.size()), before);
    // The offset skips the ten bytes of the cut entry.
    EXPECT_EQ(withoutTime(after.substr(before.size() + 10)),
              "\ntime=T level=info msg=second\ntime=T level=info msg=third\n");
}

}  // namespace
}  // namespace quillmoor::logger
