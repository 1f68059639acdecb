// The live view while its server goes away, comes back, or stops answering: the error and a
// retry countdown, recovery without a key, keys answered and a quick exit all the while. These
// tests stop the fixture's server, so they run alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cluster_facts.hpp"
#include "platform/pg/connection.hpp"
#include "process.hpp"
#include "server_helpers.hpp"
#include "tmux.hpp"
#include "view_screen.hpp"

namespace quillmoor::testing {
namespace {

namespace fs = std::filesystem;
namespace pg = platform::pg;
using Clock = std::chrono::steady_clock;
using ::testing::HasSubstr;
using ::testing::Not;

// A home with a profile of the fixture's SCRAM role, and the live view of it under tmux.
class Watched {
public:
    Watched() {
        fs::create_directories(home_.path() + "/.quillmoor/hosts");
        writeFile(home_.path() + "/.quillmoor/hosts/watched",
                  profileJson(clusterFact("socket_dir"), "qm_main", clusterFact("scram_user"),
                              clusterFact("scram_password")));
        TmuxSpec launch;
        launch.args = {"load"};
        launch.env = baseEnv(home_.path());
        launch.env["DASHBOARD"] = "live";
        launch.env["LANG"] = "C.UTF-8";
        launch.cols = 100;
        launch.rows = 30;
        tmux_ = std::make_unique<TmuxSession>(launch);
        if (!tmux_->waitForText("menu exits in")) throw std::runtime_error("no chooser: " + tmux_->capture());
        tmux_->sendKeys({"Enter"});
        if (!tmux_->waitForText("primary", 8000))
            throw std::runtime_error("no live view: " + tmux_->capture());
    }
    TmuxSession& tmux() { return *tmux_; }

    bool waitScreen(const std::function<bool(const std::string&)>& ok, int timeoutMs = 8000) {
        return testing::waitScreen(*tmux_, ok, timeoutMs);
    }
    // The lines of the activity log whose message is `message`.
    int logCount(const std::string& message) const {
        std::ifstream in(home_.path() + "/.quillmoor/logs/log");
        int n = 0;
        for (std::string line; std::getline(in, line);)
            if (line.find("msg=\"" + message + "\"") != std::string::npos) ++n;
        return n;
    }
    std::string log() const { return fileText(home_.path() + "/.quillmoor/logs/log"); }

private:
    TempDir home_;
    std::unique_ptr<TmuxSession> tmux_;
};

bool hasText(const std::string& screen, const std::string& text) {
    return screen.find(text) != std::string::npos;
}

TEST(LiveViewRestart, AStoppedServerShowsTheErrorAndACountdownAndTheViewRecoversByItself) {
    Watched view;
    auto& tmux = view.tmux();
    tmux.sendKeys({"-"});  // refresh every second: more retries in the time
    ASSERT_TRUE(tmux.waitForText("refresh 1s")) << tmux.capture();

    stopServer();
    ASSERT_TRUE(view.waitScreen([](const std::string& s) {
        return hasText(s, "server: ") && hasText(s, "retry in") && hasText(s, "s old");
    })) << tmux.capture();
    // The last figures stay on screen, marked with their age.
    EXPECT_THAT(tmux.capture(),
                HasSubstr("PostgreSQL " + std::to_string(testing::serverVersionNum() / 10000)));
    // Keys are answered while there is no server.
    const auto asked = Clock::now();
    tmux.sendKeys({"2"});
    ASSERT_TRUE(view.waitScreen([](const std::string& s) { return hasText(s, "Databases by size"); }, 2000));
    EXPECT_LT(Clock::now() - asked, std::chrono::milliseconds(1000));
    tmux.sendKeys({"1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // a few retries
    EXPECT_EQ(view.logCount("live view connection lost"), 1) << view.log();
    EXPECT_EQ(view.logCount("live view connection regained"), 0);

    startServer();
    EXPECT_TRUE(view.waitScreen(
        [](const std::string& s) {
            return !hasText(s, "server: ") && hasText(s, "q quit") && !hasText(s, "s old");
        },
        10000))
        << tmux.capture();
    tmux.sendKeys({"q"});
    EXPECT_EQ(tmux.waitExit(), 0);
    EXPECT_EQ(view.logCount("live view connection lost"), 1) << view.log();
    EXPECT_EQ(view.logCount("live view connection regained"), 1) << view.log();
    EXPECT_THAT(view.log(), Not(HasSubstr(clusterFact("scram_password"))));
}

// The pids of the server's processes that serve this role, and the postmaster's.
std::vector<pid_t> serverProcesses(const std::string& role) {
    auto admin = pg::Connection::open(pg::ConnectSettings{adminConnInfo(), {}});
    if (!admin) throw std::runtime_error(admin.error());
    auto rows = admin.value().exec("select pid from pg_stat_activity where usename = '" + role + "'");
    if (!rows) throw std::runtime_error(rows.error());
    std::vector<pid_t> pids;
    for (int i = 0; i < rows.value().rowCount(); ++i)
        pids.push_back(static_cast<pid_t>(rows.value().integer(i, 0).value()));
    std::ifstream pidFile(clusterFact("data_dir") + "/postmaster.pid");
    pid_t postmaster = 0;
    pidFile >> postmaster;
    pids.push_back(postmaster);
    return pids;
}

TEST(LiveViewRestart, AServerThatStopsAnsweringNeitherFreezesTheKeysNorHoldsUpLeaving) {
    Watched view;
    auto& tmux = view.tmux();
    const auto frozen = serverProcesses(clusterFact("scram_user"));
    for (pid_t pid : frozen) kill(pid, SIGSTOP);
    struct Thaw {
        const std::vector<pid_t>& pids;
        ~Thaw() {
            for (pid_t pid : pids) kill(pid, SIGCONT);
        }
    } thaw{frozen};
    tmux.sendKeys({"r"});  // a sample now, which the server will not answer
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto asked = Clock::now();
    tmux.sendKeys({"?"});
    ASSERT_TRUE(view.waitScreen([](const std::string& s) { return hasText(s, "this help"); }, 2000))
        << tmux.capture();
    EXPECT_LT(Clock::now() - asked, std::chrono::milliseconds(1000));
    tmux.sendKeys({"Escape"});
    ASSERT_TRUE(view.waitScreen([](const std::string& s) { return !hasText(s, "this help"); }, 2000));
    tmux.sendKeys({"r"});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto leaving = Clock::now();
    tmux.sendKeys({"q"});
    EXPECT_EQ(tmux.waitExit(3000), 0);
    EXPECT_LT(Clock::now() - leaving, std::chrono::milliseconds(1500));
}

}  // namespace
}  // namespace quillmoor::testing
