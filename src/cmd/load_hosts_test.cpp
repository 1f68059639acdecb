// Tests of the profile directory listing, its error entry and its fatal ending.
#include "cmd/load_hosts.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/settings/store.hpp"
#include "platform/sys/exit.hpp"

namespace quillmoor::cmd {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::UnorderedElementsAre;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

/// Sends a standard stream into a file while it lives, so what the code prints can be checked.
class CapturedFd {
public:
    CapturedFd(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
        saved_ = ::dup(fd_);
        const int file = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(file, fd_);
        ::close(file);
    }
    ~CapturedFd() { restore(); }
    CapturedFd(const CapturedFd&) = delete;
    CapturedFd& operator=(const CapturedFd&) = delete;

    /// Puts the stream back (once) and gives what was written to it.
    std::string text() {
        restore();
        return readFile(path_);
    }

private:
    void restore() {
        if (saved_ < 0) return;
        ::dup2(saved_, fd_);
        ::close(saved_);
        saved_ = -1;
    }
    int fd_;
    std::string path_;
    int saved_;
};

/// A scratch workspace: a profile directory setting and a log file, both under a fresh directory.
class ReadHosts : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "load-hosts-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        hosts_ = root_ + "/hosts";
        fs::create_directory(hosts_);
        fs::create_directory(root_ + "/logs");
        auto& settings = platform::settings::global();
        settings.reset();
        settings.setDefault("hostsDirectory", hosts_);
        settings.setDefault("logsDirectory", root_ + "/logs");
        settings.setDefault("logfile", "log");
        settings.setDefault("logLevel", "debug");
    }
    void TearDown() override {
        platform::settings::global().reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    void useDirectory(const std::string& path) { platform::settings::global().setDefault("hostsDirectory", path); }
    std::string log() const { return readFile(root_ + "/logs/log"); }

    /// Runs readHosts with both output streams captured; the exit status when it ended the process.
    std::optional<int> run(std::vector<std::string>& names, std::string& out, std::string& err) {
        CapturedFd capturedOut(STDOUT_FILENO, root_ + "/stdout");
        CapturedFd capturedErr(STDERR_FILENO, root_ + "/stderr");
        std::optional<int> status;
        try {
            names = readHosts();
        } catch (const platform::sys::Exit& e) {
            status = e.status;
        }
        out = capturedOut.text();
        err = capturedErr.text();
        return status;
    }

    std::string root_;
    std::string hosts_;
};

TEST_F(ReadHosts, ListsEveryEntryInDirectoryOrder) {
    std::ofstream(hosts_ + "/alpha") << "{}";
    std::ofstream(hosts_ + "/.hidden") << "";
    std::ofstream(hosts_ + "/with blank") << "";
    fs::create_directory(hosts_ + "/subdir");
    fs::create_symlink("nowhere", hosts_ + "/dangling");

    std::vector<std::string> names;
    std::string out, err;
    EXPECT_EQ(run(names, out, err), std::nullopt);
    EXPECT_THAT(names, UnorderedElementsAre("alpha", ".hidden", "with blank", "subdir", "dangling"));
    std::vector<std::string> directoryOrder;
    for (const auto& entry : fs::directory_iterator(hosts_)) directoryOrder.push_back(entry.path().filename());
    EXPECT_EQ(names, directoryOrder) << "names are kept in the order the directory gives them";
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    EXPECT_EQ(log(), "") << "a listing records nothing";
}

TEST_F(ReadHosts, EmptyDirectoryGivesNoNames) {
    std::vector<std::string> names{"stale"};
    std::string out, err;
    EXPECT_EQ(run(names, out, err), std::nullopt);
    EXPECT_THAT(names, IsEmpty());
}

TEST_F(ReadHosts, UnopenableDirectoryIsRecordedAndEndsWithStatusZero) {
    for (const std::string& missing : {root_ + "/missing", std::string()}) {
        useDirectory(missing);
        std::vector<std::string> names;
        std::string out, err;
        EXPECT_EQ(run(names, out, err), 0) << missing;
        EXPECT_EQ(out, "") << missing;
        EXPECT_EQ(err, "") << missing;
    }
    EXPECT_THAT(log(), MatchesRegex("time=\"[^\"]+\" level=error msg=\"unable to access directory\" filepath=" +
                                    root_ + "/missing\n"
                                    "time=\"[^\"]+\" level=error msg=\"unable to access directory\" filepath=\n"));
}

TEST_F(ReadHosts, RegularFileOpensButCannotBeListed) {
    const std::string file = root_ + "/not-a-directory";
    std::ofstream(file) << "x";
    useDirectory(file);
    std::vector<std::string> names;
    std::string out, err;
    EXPECT_EQ(run(names, out, err), 1);
    EXPECT_EQ(out, "");
    EXPECT_THAT(err, MatchesRegex("[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} readdir " + file +
                                  ": not a directory\n"));
    EXPECT_EQ(log(), "") << "a read failure is not an access failure";
}

}  // namespace
}  // namespace quillmoor::cmd
