// Tests of the profile directory listing, its error entry and its fatal ending.
#include "cmd/load_hosts.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "child.hpp"
#include "platform/settings/store.hpp"
#include "process.hpp"
#include "process_ending.hpp"

namespace quillmoor::cmd {
namespace {

namespace fs = std::filesystem;
using quillmoor::testing::fileText;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::UnorderedElementsAre;

/// A scratch workspace: a profile directory setting and a log file, both under a fresh directory.
class ReadHosts : public ::testing::Test {
protected:
    // readHosts takes its directory from the global settings, not from an argument, so each test
    // resets them and points the profile directory and the log at its own scratch tree.
    void SetUp() override {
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
    void TearDown() override { platform::settings::global().reset(); }
    void useDirectory(const std::string& path) {
        platform::settings::global().setDefault("hostsDirectory", path);
    }
    std::string log() const { return fileText(root_ + "/logs/log"); }

    /// Runs readHosts with both output streams captured; the exit status when it ended the process.
    std::optional<int> run(std::vector<std::string>& names, std::string& out, std::string& err) {
        // A listing that returns gives no status, while one that ends the process gives its exit
        // status. In the second case the assignment never happens, so names keeps what it held
        // before.
        auto captured = quillmoor::testing::runCaptured([&] { names = readHosts(); });
        out = captured.out;
        err = captured.err;
        return captured.status;
    }

    // Must stay declared before root_: members are initialised in declaration order, and root_
    // reads its path from here.
    quillmoor::testing::TempDir dir_;
    std::string root_{dir_.path()};
    std::string hosts_;
};

TEST_F(ReadHosts, ListsEveryEntryInDirectoryOrder) {
    std::ofstream(hosts_ + "/alpha") << "{}";
    std::ofstream(hosts_ + "/.hidden") << "";
    std::ofstream(hosts_ + "/with blank") << "";
    fs::create_directory(hosts_ + "/subdir");
    // The listing takes names from the directory itself and never follows the link, so a link
    // whose target is missing still counts as an entry.
    fs::create_symlink("nowhere", hosts_ + "/dangling");

    std::vector<std::string> names;
    std::string out, err;
    EXPECT_EQ(run(names, out, err), std::nullopt);
    // Compared without order, since creation order does not settle directory order. The match is
    // exact, so it also shows that "." and ".." are left out while ".hidden" stays.
    EXPECT_THAT(names, UnorderedElementsAre("alpha", ".hidden", "with blank", "subdir", "dangling"));
    // directory_iterator skips "." and ".." as well, so its sequence can be compared with the
    // listing element by element.
    std::vector<std::string> directoryOrder;
    for (const auto& entry : fs::directory_iterator(hosts_))
        directoryOrder.push_back(entry.path().filename());
    EXPECT_EQ(names, directoryOrder) << "names are kept in the order the directory gives them";
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    EXPECT_EQ(log(), "") << "a listing records nothing";
}

TEST_F(ReadHosts, EmptyDirectoryGivesNoNames) {
    // Starts non-empty so that an empty result proves the listing returned and replaced the old
    // content.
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
    // The log gathers the entries of both passes, and the pattern has to match the whole text: one
    // entry per path, in loop order, and nothing else.
    EXPECT_THAT(
        log(),
        MatchesRegex("time=\"[^\"]+\" level=error msg=\"unable to access directory\" filepath=" + root_ +
                     "/missing\n"
                     "time=\"[^\"]+\" level=error msg=\"unable to access directory\" filepath=\n"));
}

TEST_F(ReadHosts, EntriesThatAreNotDirectoriesEndWithTheFatalLineAtOnce) {
    const std::string file = root_ + "/not-a-directory";
    std::ofstream(file) << "x";
    const std::string pipe = root_ + "/named-pipe";
    // Nobody opens this pipe for writing, so a blocking open for reading would wait here forever;
    // the listing's O_NONBLOCK is what lets it go on to the fatal line.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {file, pipe}) {
        SCOPED_TRACE(path);
        useDirectory(path);
        // In a child that an alarm ends: a listing that waits for a writer fails, not hangs.
        quillmoor::testing::ReportingChild child([&](int report) {
            ::alarm(5);
            std::vector<std::string> names;
            std::string out, err;
            const auto status = run(names, out, err);
            // The results live in the child's memory, so they travel back as status, newline,
            // standard output, NUL, standard error. A listing that wrongly returned would send -1
            // as its status.
            const std::string text = std::to_string(status.value_or(-1)) + '\n' + out + '\0' + err;
            if (::write(report, text.data(), text.size()) < 0) ::_exit(3);
        });
        const std::string report = child.readReport();
        const int wait = child.wait();
        // If the alarm fires, its signal kills the child, so WIFEXITED is false and the test fails
        // here instead of parsing a missing report.
        ASSERT_TRUE(WIFEXITED(wait) && WEXITSTATUS(wait) == 0) << "the listing did not end: " << wait;
        const auto newline = report.find('\n');
        const auto nul = report.find('\0');
        ASSERT_NE(nul, std::string::npos);
        EXPECT_EQ(report.substr(0, newline), "1");
        // For a report of "1", newline, NUL and the error text, newline is 1 and nul is 2, so the
        // length is 2 - 1 - 1 = 0 and the captured output is empty.
        EXPECT_EQ(report.substr(newline + 1, nul - newline - 1), "");
        EXPECT_THAT(report.substr(nul + 1),
                    MatchesRegex("[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} readdir " + path +
                                 ": not a directory\n"));
    }
    // The child wrote under the same scratch directory, so an entry it had logged would show up
    // here.
    EXPECT_EQ(log(), "") << "a read failure is not an access failure";
}

}  // namespace
}  // namespace quillmoor::cmd
