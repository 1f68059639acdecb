// The engine over real sockets: a port where nothing listens and a listener that accepts and
// never speaks, each costing its own row only.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fleet/board.hpp"
#include "fleet/engine.hpp"
#include "platform/pg/libpq.hpp"

namespace quillmoor::fleet {
namespace {

using namespace std::chrono_literals;

// A TCP socket on a free loopback port; listening when asked.
struct Port {
    int fd = -1;
    int port = 0;
    explicit Port(bool listening) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) return;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        if (listening) ::listen(fd, 8);
    }
    ~Port() { close(); }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

platform::pg::ConnectSettings at(int port) {
    return {"host=127.0.0.1 port=" + std::to_string(port) + " user=nobody dbname=nothing sslmode=disable",
            {}};
}

TEST(FleetEngineSockets, ARefusingPortAndASilentListenerEachCostOnlyTheirOwnRow) {
    auto lib = platform::pg::libpq();
    ASSERT_TRUE(lib) << lib.error();
    Port refusing(false);
    const int refusedPort = refusing.port;
    refusing.close();  // bound once, now free: nothing listens there
    Port silent(true);
    ASSERT_GT(silent.port, 0);

    std::vector<std::unique_ptr<Channel>> channels;
    channels.push_back(connectionChannel(*lib.value(), at(refusedPort)));
    channels.push_back(connectionChannel(*lib.value(), at(silent.port)));
    EngineOptions options;
    options.interval = 1000ms;
    options.timeout = 300ms;
    Engine engine(std::move(channels), "SELECT 1", options);
    Board board({ServerRow{}, ServerRow{}}, {});

    const auto begun = Clock::now();
    engine.tick(begun);
    std::vector<std::pair<Outcome, Clock::duration>> seen;
    while (seen.size() < 2 && Clock::now() - begun < 5s) {
        engine.pollOnce(100ms);
        for (auto& o : engine.takeOutcomes()) seen.emplace_back(std::move(o), Clock::now() - begun);
    }
    ASSERT_EQ(seen.size(), 2u);
    // The refusal comes at once, long before the silent listener's time-out.
    EXPECT_EQ(seen[0].first.server, 0u);
    EXPECT_LT(seen[0].second, 200ms);
    EXPECT_EQ(seen[1].first.server, 1u);
    EXPECT_TRUE(seen[1].first.timedOut);
    EXPECT_GE(seen[1].second, 300ms);
    EXPECT_LT(seen[1].second, 1000ms);
    const std::size_t first = seen[0].first.server, second = seen[1].first.server;
    board.record(first, std::move(seen[0].first));
    board.record(second, std::move(seen[1].first));
    EXPECT_EQ(board.rows()[0].state, ServerState::Refused) << board.rows()[0].reason;
    EXPECT_EQ(board.rows()[1].state, ServerState::TimedOut);
    EXPECT_EQ(board.rows()[1].reason, "timed out after 300 ms");
}

}  // namespace
}  // namespace quillmoor::fleet
