// A server frozen with SIGSTOP (its postmaster and every backend) while the fleet watches it:
// its row times out and then keeps timing out on its back-off, while the fixture's rows answer
// on every interval.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "cluster_facts.hpp"
#include "fleet/run.hpp"
#include "fleet/sampler.hpp"
#include "fleet_rows.hpp"

namespace quillmoor::fleet {
namespace {

using namespace std::chrono_literals;

const std::string kBin = "/usr/lib/postgresql/15/bin";

int run(const std::string& command) { return std::system(command.c_str()); }

std::string asServer(const std::string& command) {
    return ::geteuid() == 0 ? "runuser -u postgres -- " + command : command;
}

// A second throwaway server of its own, on a socket directory only, that can be frozen.
class FrozenServer {
public:
    FrozenServer() {
        char dir[] = "/tmp/qm-pg-frozen.XXXXXX";
        if (::mkdtemp(dir) == nullptr) throw std::runtime_error("mkdtemp");
        base_ = dir;
        ::chmod(base_.c_str(), 0755);
        run("mkdir -p '" + base_ + "/sock'" +
            (::geteuid() == 0 ? " && chown -R postgres: '" + base_ + "'" : ""));
        if (run(asServer(kBin + "/initdb -D '" + data() +
                         "' -U postgres -A trust --no-sync >/dev/null 2>&1")) != 0)
            throw std::runtime_error("initdb failed");
        std::ofstream(data() + "/postgresql.conf", std::ios::app)
            << "listen_addresses = ''\nport = 5432\nunix_socket_directories = '" << socket()
            << "'\nfsync = off\n";
        if (run(asServer(kBin + "/pg_ctl -D '" + data() + "' -l '" + base_ +
                         "/log' -w -t 30 start >/dev/null 2>&1")) != 0)
            throw std::runtime_error("the second server did not start");
    }
    ~FrozenServer() {
        signalAll(SIGCONT);
        run(asServer(kBin + "/pg_ctl -D '" + data() + "' -m immediate -w stop >/dev/null 2>&1"));
        run("rm -rf '" + base_ + "'");
    }
    std::string socket() const { return base_ + "/sock"; }
    // The postmaster and every process it started.
    void signalAll(int sig) const {
        std::ifstream pidFile(data() + "/postmaster.pid");
        pid_t postmaster = 0;
        if (!(pidFile >> postmaster) || postmaster <= 0) return;
        ::kill(postmaster, sig);
        std::ifstream children("/proc/" + std::to_string(postmaster) + "/task/" + std::to_string(postmaster) +
                               "/children");
        pid_t child = 0;
        while (children >> child) ::kill(child, sig);
    }

private:
    std::string data() const { return base_ + "/data"; }
    std::string base_;
};

TEST(PostgresFleetFrozen, AFrozenServerCostsItsOwnRowOnly) {
    FrozenServer frozen;
    model::HostDetails second;
    second.Hostname = frozen.socket();
    second.Username = "postgres";
    second.DatabaseName = "postgres";
    FleetSampler sampler(
        {targetFor("fixture", testing::clusterProfile("scram")), targetFor("frozen", second)},
        optionsForInterval(1s));
    ASSERT_TRUE(sampler.start());
    auto rows = waitFor(sampler, 3s, [](const auto& r) { return r[1].state == ServerState::Up; });
    ASSERT_EQ(rows[1].state, ServerState::Up) << rows[1].reason;

    // Frozen with the fleet's connection to it open: the next sample is sent and never answered.
    frozen.signalAll(SIGSTOP);
    const std::uint64_t before = rows[0].samples;
    const auto frozenAt = Clock::now();
    rows = waitFor(sampler, 4s, [&](const auto& r) { return r[0].samples >= before + 3; });
    const auto took = Clock::now() - frozenAt;
    sampler.stop();
    EXPECT_GE(rows[0].samples, before + 3) << "the fixture's row kept answering";
    EXPECT_LT(took, 3500ms);
    EXPECT_EQ(rows[0].state, ServerState::Up) << rows[0].reason;
    EXPECT_EQ(rows[1].state, ServerState::TimedOut) << stateName(rows[1].state) << ": " << rows[1].reason;
}

}  // namespace
}  // namespace quillmoor::fleet
