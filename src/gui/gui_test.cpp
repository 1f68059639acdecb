// Tests of the dashboard's elements and of the entries it records for its panels.
#include "gui/gui.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "child.hpp"
#include "database/database.hpp"
#include "gui/tabs.hpp"
#include "log_fixture.hpp"
#include "process_ending.hpp"
#include "terminal_modes.hpp"

namespace quillmoor::gui {
namespace {
namespace fs = std::filesystem;
namespace dash = platform::dash;

const std::vector<std::string> kPanelLines = {
    "level=info msg=\" query for session\" query=sessions.Limit",
    "level=info msg=\" query for session\" query=sessions.Query",
    "level=info msg=\" query for session\" query=sessions.Current",
    "level=info msg=\" query for session\" query=sessions.identification",
};

// A log directory of its own for each test, named in the settings store.
class LoadModelsTest : public quillmoor::testing::LogDirFixture {};

TEST(TabsTest, ScreenModelListsTheFourPanelQueriesInOrder) {
    const model::Screen screen = sessionScreen();
    EXPECT_EQ(screen.Count, 4);
    EXPECT_EQ(screen.Queries, (std::vector<std::string>{"sessions.Limit", "sessions.Query",
                                                        "sessions.Current", "sessions.identification"}));
    EXPECT_EQ(static_cast<size_t>(screen.Count), screen.Queries.size());
}

TEST_F(LoadModelsTest, RecordsOneInfoEntryPerQueryInOrder) {
    dash::Grid grid;
    grid.border = false;
    loadModels(grid, sessionScreen());
    EXPECT_EQ(logLines(), kPanelLines);
}

TEST_F(LoadModelsTest, FollowsTheScreenItIsGivenNotTheCount) {
    struct Case {
        model::Screen screen;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {{4, {}}, {}},
        {{0, {"disk.Used", "disk.Used"}},
         {"level=info msg=\" query for session\" query=disk.Used",
          "level=info msg=\" query for session\" query=disk.Used"}},
        {{1, {"a b"}}, {"level=info msg=\" query for session\" query=\"a b\""}},
    };
    for (const auto& c : cases) {
        fs::remove(dir_ / "log");
        loadModels(dash::Grid{}, c.screen);
        EXPECT_EQ(logLines(), c.lines);
    }
}

// How a Gui run in a child process ended.
struct ChildRun {
    int status = -1;     // the process ending's status, 0 when Gui returned
    std::string errors;  // standard error
    std::string screen;  // what reached the terminal, when it had one
    bool modesKept = false;
};

// Runs Gui in a child in a session of its own: with `withTerminal`, a fresh pseudo-terminal
// is its controlling terminal, else it has none.
ChildRun runGuiInChild(bool withTerminal) {
    ChildRun run;
    std::string slavePath;
    const int master = quillmoor::testing::openPtyMaster(slavePath);
    // The child's standard error is the report pipe.
    quillmoor::testing::ReportingChild child([&](int errors) {
        setsid();
        int slave = -1;
        if (withTerminal) slave = ::open(slavePath.c_str(), O_RDWR);  // becomes the controlling terminal
        termios mine{};
        if (slave >= 0) tcgetattr(slave, &mine);
        dup2(errors, 2);
        setenv("TERM", "xterm-256color", 1);
        const int status =
            quillmoor::testing::endingStatus([] {
                auto db = database::New(model::HostDetails{"pw", "127.0.0.1", "app", "watcher"});
                Gui(db);
            }).value_or(0);
        termios after{};
        if (slave >= 0) tcgetattr(slave, &after);
        const bool same = slave < 0 || (mine.c_lflag == after.c_lflag && mine.c_iflag == after.c_iflag &&
                                        mine.c_oflag == after.c_oflag);
        _exit(status + (same ? 0 : 100));
    });
    const std::string errors = child.readReport();
    const int wstatus = child.wait();
    char buf[4096];
    ssize_t n;
    fcntl(master, F_SETFL, O_NONBLOCK);
    pollfd p{master, POLLIN, 0};
    while (poll(&p, 1, 20) > 0 && (n = read(master, buf, sizeof buf)) > 0)
        run.screen.append(buf, static_cast<size_t>(n));
    close(master);
    const int code = quillmoor::testing::exitCodeOf(wstatus);
    run.modesKept = code < 100;
    run.status = code % 100;
    run.errors = errors;
    return run;
}

TEST_F(LoadModelsTest, GuiOnAControllingTerminalRecordsThePanelsAndGivesTheTerminalBack) {
    const ChildRun run = runGuiInChild(true);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(run.modesKept);
    const auto enter = run.screen.find("\x1b[?1049h");
    ASSERT_NE(enter, std::string::npos);
    EXPECT_NE(run.screen.find("\x1b[?1049l", enter), std::string::npos);
    EXPECT_EQ(logLines(), kPanelLines);
}

TEST_F(LoadModelsTest, GuiWithoutAControllingTerminalEndsWithAFatalLineAndRecordsNothing) {
    const ChildRun run = runGuiInChild(false);
    EXPECT_EQ(run.status, 1);
    const std::string expected =
        "failed to start the dashboard terminal toolkit: open /dev/tty: no such device or address\n";
    ASSERT_GT(run.errors.size(), expected.size());
    EXPECT_EQ(run.errors.substr(run.errors.size() - expected.size()), expected);
    EXPECT_EQ(run.errors.size(), expected.size() + 20);  // "YYYY/MM/DD HH:MM:SS "
    EXPECT_EQ(logLines(), std::vector<std::string>{});
}

}  // namespace
}  // namespace quillmoor::gui
