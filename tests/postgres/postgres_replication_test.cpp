// Replication as both ends report it: a streaming standby made from the test server with
// pg_basebackup, read from the primary and from the standby.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "cluster_facts.hpp"
#include "live/screen/replication_tab.hpp"
#include "monitor/replication.hpp"
#include "platform/pg/connection.hpp"

namespace quillmoor::monitor {
namespace {
namespace pg = platform::pg;
namespace fs = std::filesystem;
using testing::clusterFact;
using namespace std::chrono_literals;

const std::string kBin = "/usr/lib/postgresql/15/bin";

// Runs a server program as the server's user (root may not run them).
int asServerUser(const std::string& command) {
    const std::string wrapped = ::geteuid() == 0 ? "runuser -u postgres -- " + command : command;
    return std::system((wrapped + " >/dev/null 2>&1").c_str());
}

pg::Connection connectTo(const std::string& socketDir) {
    pg::ConnectSettings settings;
    settings.conninfo = "host='" + socketDir + "' port=5432 dbname=" + clusterFact("database");
    settings.extra = {{"user", clusterFact("admin_user")}};
    auto conn = pg::Connection::open(settings);
    if (!conn) throw std::runtime_error(conn.error());
    return std::move(conn).value();
}

Exec execOn(pg::Connection& conn) {
    return [&conn](std::string_view sql) { return conn.exec(sql); };
}

// A standby of the test server in a directory of its own, listening on its own socket only.
class Standby {
public:
    Standby() {
        base_ = fs::temp_directory_path() / ("qm-standby-" + std::to_string(::getpid()));
        fs::remove_all(base_);
        fs::create_directories(base_ / "sock");
        if (::geteuid() == 0) std::system(("chown -R postgres: " + base_.string()).c_str());
        const std::string data = (base_ / "data").string();
        ok_ = asServerUser(kBin + "/pg_basebackup -h '" + clusterFact("socket_dir") + "' -U postgres -D '" +
                           data + "' -R -X stream --checkpoint=fast") == 0;
        if (!ok_) return;
        {
            // Its own socket and no TCP: the primary holds the address.
            const std::string conf = "listen_addresses = ''\nunix_socket_directories = '" +
                                     (base_ / "sock").string() + "'\nhot_standby = on\n";
            std::FILE* f = std::fopen((base_ / "data" / "postgresql.auto.conf").c_str(), "a");
            ok_ = f != nullptr && std::fputs(conf.c_str(), f) >= 0;
            if (f) std::fclose(f);
        }
        ok_ = ok_ && asServerUser(kBin + "/pg_ctl -D '" + data + "' -l '" + (base_ / "log").string() +
                                  "' -w -t 30 start") == 0;
    }
    ~Standby() {
        asServerUser(kBin + "/pg_ctl -D '" + (base_ / "data").string() + "' -m immediate -w stop");
        fs::remove_all(base_);
    }
    Standby(const Standby&) = delete;
    Standby& operator=(const Standby&) = delete;

    bool ok() const { return ok_; }
    std::string socketDir() const { return (base_ / "sock").string(); }

private:
    fs::path base_;
    bool ok_ = false;
};

// Reads until `wanted` holds, for at most fifteen seconds; the last reading comes back.
ReplicationSample readUntil(pg::Connection& conn,
                            const std::function<bool(const ReplicationSample&)>& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    for (;;) {
        auto sample = sampleReplication(execOn(conn), 150000, 2000ms);
        if (!sample) throw std::runtime_error(sample.error());
        if (wanted(sample.value()) || std::chrono::steady_clock::now() > deadline) return sample.value();
        std::this_thread::sleep_for(50ms);
    }
}

TEST(Replication, APrimaryShowsItsStreamingStandbyAndTheStandbyItsOwnPosition) {
    Standby standby;
    ASSERT_TRUE(standby.ok());
    pg::Connection primary = connectTo(clusterFact("socket_dir"));
    const auto onPrimary = readUntil(primary, [](const ReplicationSample& s) {
        // Replay positions come with the standby's first feedback, a moment after it streams.
        for (const auto& w : s.senders)
            if (w.state == "streaming" && w.replayLagBytes) return true;
        return false;
    });
    EXPECT_FALSE(onPrimary.standby);
    const WalSender* sender = nullptr;
    for (const auto& w : onPrimary.senders)
        if (w.state == "streaming") sender = &w;
    ASSERT_NE(sender, nullptr);
    ASSERT_TRUE(sender->replayLagBytes);
    EXPECT_GE(*sender->replayLagBytes, 0);
    EXPECT_NE(live::screen::replicationHeadline(onPrimary).find("standby"), std::string::npos);

    pg::Connection replica = connectTo(standby.socketDir());
    const auto onStandby =
        readUntil(replica, [](const ReplicationSample& s) { return s.position && s.position->receiving; });
    EXPECT_TRUE(onStandby.standby);
    ASSERT_TRUE(onStandby.position);
    EXPECT_TRUE(onStandby.position->receiving);
    ASSERT_TRUE(onStandby.position->replayLagBytes);
    EXPECT_GE(*onStandby.position->replayLagBytes, 0);
    EXPECT_NE(live::screen::replicationHeadline(onStandby).find("standby, streaming"), std::string::npos);
}

}  // namespace
}  // namespace quillmoor::monitor
