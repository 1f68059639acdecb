// `quillmoor load` with the fleet view under tmux: rows for every profile (two roles of the
// fixture's server, one where nothing listens, one that cannot be read), Enter into one server's
// live view and q back, and the log's one line for the server that is down.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>

#include "cluster_facts.hpp"
#include "process.hpp"
#include "server_helpers.hpp"
#include "tmux.hpp"
#include "view_screen.hpp"

namespace quillmoor::testing {
namespace {

namespace fs = std::filesystem;

class FleetHome {
public:
    FleetHome() {
        const std::string hosts = dir_.path() + "/.quillmoor/hosts";
        fs::create_directories(hosts);
        writeFile(hosts + "/alpha", profileJson(clusterProfile("scram")));
        writeFile(hosts + "/beta", profileJson(clusterProfile("md5")));
        // Nothing listens on this loopback address: the connection is refused at once.
        writeFile(hosts + "/nowhere", profileJson(clusterProfile("scram", "127.0.0.9")));
        writeFile(hosts + "/broken", "{not a profile");
    }
    std::map<std::string, std::string> env() const {
        auto e = baseEnv(dir_.path());
        e["DASHBOARD"] = "fleet";
        e["LANG"] = "C.UTF-8";
        return e;
    }
    std::string log() const { return fileText(dir_.path() + "/.quillmoor/logs/log"); }
    std::string path() const { return dir_.path(); }

private:
    TempDir dir_;
};

bool has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

std::size_t count(const std::string& s, const std::string& part) {
    std::size_t n = 0;
    for (auto at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
    return n;
}

std::unique_ptr<TmuxSession> openFleet(const FleetHome& home, int cols, int rows,
                                       const std::map<std::string, std::string>& extra = {}) {
    TmuxSpec launch;
    launch.args = {"load"};
    launch.env = home.env();
    for (const auto& [key, value] : extra) launch.env[key] = value;
    launch.cols = cols;
    launch.rows = rows;
    auto tmux = std::make_unique<TmuxSession>(launch);
    if (!tmux->waitForText("4 servers: 2 up, 2 down", 8000))
        throw std::runtime_error("no fleet: " + tmux->capture());
    return tmux;
}

TEST(PostgresFleetView, EnterOpensTheSelectedServerAndQComesBackToTheFleet) {
    FleetHome home;
    auto tmux = openFleet(home, 80, 24);
    const std::string fleet = tmux->capture();
    std::cout << "80x24 capture:\n" << fleet << "\n";
    // Down first, by name; then the live ones.
    const auto broken = fleet.find("broken"), nowhere = fleet.find("nowhere"), alpha = fleet.find("alpha");
    ASSERT_NE(alpha, std::string::npos);
    EXPECT_LT(broken, nowhere);
    EXPECT_LT(nowhere, alpha);
    EXPECT_TRUE(has(fleet, "unreadable"));
    EXPECT_TRUE(has(fleet, "refused"));
    EXPECT_TRUE(has(fleet, "broken: unreadable: invalid config file")) << fleet;

    tmux->sendKeys({"Down", "Down"});  // onto alpha
    ASSERT_TRUE(waitScreen(*tmux, [](const std::string& s) { return has(s, "alpha: up"); }))
        << tmux->capture();
    const std::string user = clusterProfile("scram").Username;
    // The live view's header: at 80 columns the user's name can be cut short, so the header's
    // frame and the host's socket directory say which view shows.
    const auto inServer = [&](const std::string& s) {
        return !has(s, "servers:") && has(s, "identification") && has(s, "user " + user.substr(0, 4));
    };
    // In and back with the servers tab's key, then in and back with q (Escape only closes boxes).
    tmux->sendKeys({"Enter"});
    ASSERT_TRUE(waitScreen(*tmux, inServer)) << tmux->capture();
    EXPECT_EQ(tmux->capture().find("servers"), 1u) << "the servers tab leads the live view's bar";
    tmux->sendKeys({"0"});
    ASSERT_TRUE(waitScreen(*tmux, [](const std::string& s) { return has(s, "4 servers:"); }))
        << tmux->capture();
    tmux->sendKeys({"Enter"});
    ASSERT_TRUE(waitScreen(*tmux, inServer)) << tmux->capture();
    tmux->sendKeys({"q"});
    ASSERT_TRUE(waitScreen(*tmux, [](const std::string& s) { return has(s, "4 servers:"); }))
        << tmux->capture();
    // Still live: the selection stayed on alpha, which keeps answering.
    EXPECT_TRUE(has(tmux->capture(), "alpha: up"));
    tmux->sendKeys({"q"});
    EXPECT_EQ(tmux->waitExit(), 0);

    const std::string log = home.log();
    EXPECT_EQ(count(log, "fleet view opened"), 1u) << log;
    EXPECT_EQ(count(log, "fleet server down"), 1u) << log;
    EXPECT_TRUE(has(log, "host=127.0.0.9")) << log;
    EXPECT_EQ(count(log, "live view opened"), 2u) << log;
    EXPECT_EQ(count(log, "fleet view closed"), 1u) << log;
}

TEST(PostgresFleetView, RInAServersViewRecordsItIntoItsOwnFileAndTheRecordSettingIsLeftAlone) {
    FleetHome home;
    // One file named by the setting would take every server opened from the fleet in turn.
    const std::string named = home.path() + "/named.sqlite";
    auto tmux = openFleet(home, 100, 30, {{"RECORD", named}});
    tmux->sendKeys({"Down", "Down"});  // onto alpha
    ASSERT_TRUE(waitScreen(*tmux, [](const std::string& s) { return has(s, "alpha: up"); }))
        << tmux->capture();
    tmux->sendKeys({"Enter"});
    ASSERT_TRUE(waitScreen(*tmux, [](const std::string& s) { return has(s, "identification"); }))
        << tmux->capture();
    EXPECT_FALSE(has(tmux->capture(), "REC"));
    tmux->sendKeys({"R"});
    ASSERT_TRUE(waitScreen(*tmux, [](const std::string& s) { return has(s, "REC"); })) << tmux->capture();
    tmux->sendKeys({"R"});
    ASSERT_TRUE(waitScreen(*tmux, [](const std::string& s) { return has(s, "recording stopped"); }))
        << tmux->capture();
    tmux->sendKeys({"q"});
    ASSERT_TRUE(waitScreen(*tmux, [](const std::string& s) { return has(s, "4 servers:"); }))
        << tmux->capture();
    tmux->sendKeys({"q"});
    EXPECT_EQ(tmux->waitExit(), 0);
    EXPECT_FALSE(std::filesystem::exists(named));
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(home.path() + "/.quillmoor/recordings"))
        files += entry.path().extension() == ".sqlite";
    EXPECT_EQ(files, 1u);
}

TEST(PostgresFleetView, ALargeTerminalShowsEveryColumn) {
    FleetHome home;
    auto tmux = openFleet(home, 200, 50);
    const std::string screen = tmux->capture();
    std::cout << "200x50 capture:\n" << screen << "\n";
    for (const char* header : {"server", "state", "conns", "act", "iit", "wait", "query", "xact", "lag",
                               "role", "version", "uptime", "commit/s", "hit", "xid age", "host"})
        EXPECT_TRUE(has(screen, header)) << header;
    EXPECT_TRUE(has(screen, "primary"));
    tmux->sendKeys({"q"});
    EXPECT_EQ(tmux->waitExit(), 0);
}

TEST(PostgresFleetView, ExtendedProfilesShowTheirPortAndTAddsAnAsciiSparklineUnderLangC) {
    TempDir dir;
    const std::string hosts = dir.path() + "/.quillmoor/hosts";
    fs::create_directories(hosts);
    std::string alpha = profileJson(clusterProfile("scram"));
    alpha.insert(alpha.size() - 1, ",\"port\":5432");
    writeFile(hosts + "/alpha", alpha);
    // Nothing listens on port 1 (the TLS fixture's server may hold any higher one): refused at
    // once, and its row says where it pointed.
    std::string elsewhere = profileJson(clusterProfile("scram", "127.0.0.1"));
    elsewhere.insert(elsewhere.size() - 1, ",\"port\":1");
    writeFile(hosts + "/elsewhere", elsewhere);
    auto env = baseEnv(dir.path());
    env["DASHBOARD"] = "fleet";
    env["PROFILES"] = "extended";
    env["LANG"] = "C";
    TmuxSpec launch;
    launch.args = {"load"};
    launch.env = env;
    launch.cols = 200;
    launch.rows = 24;
    TmuxSession tmux(launch);
    ASSERT_TRUE(tmux.waitForText("2 servers: 1 up, 1 down", 8000)) << tmux.capture();
    const std::string fleet = tmux.capture();
    EXPECT_TRUE(has(fleet, "127.0.0.1:1\n")) << fleet;
    EXPECT_TRUE(has(fleet, "refused")) << fleet;
    EXPECT_FALSE(has(fleet, ":5432")) << "the default port is not written";
    EXPECT_FALSE(has(fleet, "conns 1h")) << "no sparkline until asked for";

    tmux.sendKeys({"t"});
    ASSERT_TRUE(waitScreen(tmux, [](const std::string& s) { return has(s, "conns 1h"); })) << tmux.capture();
    const std::string shown = tmux.capture();
    std::cout << "200x24 capture with the sparkline:\n" << shown << "\n";
    for (unsigned char c : shown) ASSERT_LT(c, 0x80) << shown;
    // alpha's cells under the column's header: its one minute so far, drawn in ASCII levels.
    std::vector<std::string> lines;
    for (std::size_t at = 0, next; at < shown.size(); at = next + 1) {
        next = shown.find('\n', at);
        if (next == std::string::npos) next = shown.size();
        lines.push_back(shown.substr(at, next - at));
    }
    const auto header =
        std::find_if(lines.begin(), lines.end(), [](const auto& l) { return has(l, "conns 1h"); });
    const auto row =
        std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.rfind("alpha", 0) == 0; });
    ASSERT_NE(row, lines.end()) << shown;
    const std::size_t column = header->find("conns 1h");
    ASSERT_GT(row->size(), column + 12) << *row;
    EXPECT_NE(row->substr(column, 12).find_first_of("_.-~=+*#"), std::string::npos) << *row;
    tmux.sendKeys({"q"});
    EXPECT_EQ(tmux.waitExit(), 0);
}

}  // namespace
}  // namespace quillmoor::testing
