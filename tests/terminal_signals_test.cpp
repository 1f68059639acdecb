// Signals that end the process while a screen holds the terminal: the terminal is given back
// completely first, and the process ends by the signal.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "detached_pty.hpp"
#include "process.hpp"
#include "pty.hpp"

namespace quillmoor::testing {
namespace {

namespace fs = std::filesystem;

// The requests to end, and a sample of the other signals whose default action ends the process.
const int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGALRM, SIGPIPE, SIGXFSZ, SIGPROF};

struct Screen {
    const char* name;
    std::vector<std::string> args;
    std::string shown;                   // text that says the screen holds the terminal
    std::vector<std::string> restoring;  // what the signal's restore must write
};

const Screen kScreens[] = {
    {"add form", {"add"}, "define database", {"\x1b[?1000l", "\x1b[?1006l", "\x1b[?1049l", "\x1b[?25h"}},
    {"host chooser", {"load"}, "menu exits in ", {"\x1b[?25h"}},
};

const std::string kProfile =
    "{\n  \"secret\": \"pw\",\n  \"hostname\": \"127.0.0.1\",\n  \"databaseName\": \"app\",\n"
    "  \"username\": \"watcher\"\n}";

TEST(EndingSignals, TheTerminalIsGivenBackAndTheProcessEndsByTheSignal) {
    for (const Screen& screen : kScreens) {
        for (int sig : kEndingSignals) {
            SCOPED_TRACE(std::string(screen.name) + ", " + strsignal(sig));
            TempDir home;
            const std::string hosts = home.path() + "/.quillmoor/hosts";
            fs::create_directories(hosts);
            writeFile(hosts + "/alpha", kProfile);
            writeFile(hosts + "/beta", kProfile);
            PtySpec setup;
            setup.args = screen.args;
            setup.env = baseEnv(home.path());
            PtySession p(setup);
            ASSERT_TRUE(p.waitFor(screen.shown)) << p.output();
            p.drain(50);
            ASSERT_FALSE(sameModes(p.modes(), freshPtyModes()));
            const std::size_t mark = p.output().size();

            kill(p.pid(), sig);
            EXPECT_EQ(p.wait(), 128 + sig);
            EXPECT_TRUE(sameModes(p.modes(), freshPtyModes()));
            const std::string after = p.output().substr(mark);
            for (const std::string& seq : screen.restoring)
                EXPECT_NE(after.find(seq), std::string::npos)
                    << ::testing::PrintToString(seq) << " in " << ::testing::PrintToString(after);
            // Ended by the signal, nothing of what follows the screen ran.
            EXPECT_EQ(listDir(hosts), (std::vector<std::string>{"alpha", "beta"}));
            EXPECT_EQ(readFile(home.path() + "/.quillmoor/logs/log").value_or(""), "");
        }
    }
}

// The log reaching the file-size limit while the dashboard holds the terminal: the write raises
// SIGXFSZ, and the terminal is given back before the process ends by it.
TEST(EndingSignals, AFileSizeLimitReachedWritingTheLogGivesTheTerminalBack) {
    TempDir home;
    const std::string workspace = home.path() + "/.quillmoor";
    fs::create_directories(workspace + "/hosts");
    fs::create_directories(workspace + "/logs");
    writeFile(workspace + "/hosts/alpha", kProfile);
    // Present already, so the first write of the run is the log's.
    fs::create_directories(workspace + "/config");
    writeFile(workspace + "/config/config.toml", "");
    PtySpec setup;
    // Room for the line recording the load, not for the dashboard's first one after it.
    setup.binary = "/usr/bin/prlimit";
    setup.args = {"--fsize=100", binaryPath(), "load"};
    setup.env = baseEnv(home.path());
    PtySession p(setup);
    ASSERT_TRUE(p.waitFor("menu exits in ")) << p.output();
    p.drain(50);
    const std::size_t mark = p.output().size();
    p.send("\r");
    EXPECT_EQ(p.wait(), 128 + SIGXFSZ);
    EXPECT_TRUE(sameModes(p.modes(), freshPtyModes()));
    const std::string after = p.output().substr(mark);
    EXPECT_NE(after.find("\x1b[?1049h"), std::string::npos) << ::testing::PrintToString(after);
    for (const char* seq : {"\x1b[?1000l", "\x1b[?1049l", "\x1b[?25h"})
        EXPECT_NE(after.rfind(seq), std::string::npos) << ::testing::PrintToString(after);
    EXPECT_GT(after.rfind("\x1b[?1049l"), after.rfind("\x1b[?1049h"));
    const auto log = readFile(workspace + "/logs/log").value_or("");
    EXPECT_NE(log.find("config loading to ui"), std::string::npos) << log;
    EXPECT_LE(log.size(), 100u);
}

}  // namespace
}  // namespace quillmoor::testing
