// The fleet's sampling thread against the throwaway server: profiles of different roles and
// databases answer on every interval while a wrong password, a port where nothing listens and
// a listener that never speaks (as a frozen server does) each show their own state.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include "captured_output.hpp"
#include "cluster_facts.hpp"
#include "fleet/run.hpp"
#include "fleet/sampler.hpp"
#include "fleet_rows.hpp"
#include "loopback_port.hpp"
#include "platform/pg/async_connection.hpp"
#include "platform/pg/libpq.hpp"

namespace quillmoor::fleet {
namespace {

using namespace std::chrono_literals;
using testing::clusterProfile;
using Port = testing::LoopbackPort;

// Builds a target straight from a connection string, without a profile. The x user and database
// are placeholders: neither port that uses this gets as far as a login.
FleetTarget rawTarget(const std::string& name, int port) {
    FleetTarget t;
    t.name = t.host = name;
    t.settings.conninfo = "host=127.0.0.1 port=" + std::to_string(port) + " user=x dbname=x sslmode=disable";
    return t;
}

TEST(PostgresFleet, LiveRowsRefreshOnEveryIntervalWhileDeadOnesShowTheirState) {
    // Both ports are declared before the sampler, so they outlive it and stay as they are while it
    // runs.
    Port refusing(false), silent(true);
    ASSERT_GT(silent.port, 0);
    auto wrong = clusterProfile("scram");
    wrong.Secret = "not-the-password";
    // The order here fixes the row indexes used below: 0 and 1 are live, 2 has the wrong password,
    // 3 is refused and 4 is silent.
    std::vector<FleetTarget> targets{
        targetFor("scram", clusterProfile("scram")),
        targetFor("md5", clusterProfile("md5")),
        targetFor("wrong", wrong),
        rawTarget("refusing", refusing.port),
        rawTarget("silent", silent.port),
    };
    FleetSampler sampler(targets, optionsForInterval(1s));
    ASSERT_TRUE(sampler.start());
    const auto begun = Clock::now();
    // Four intervals: every live row answers at 0, 1, 2 and 3 s, whatever the others do.
    const auto rows = waitFor(sampler, 3500ms, [](const std::vector<ServerRow>& r) {
        // Only the live rows end the wait, so the dead rows must reach their states within the
        // same three seconds or so.
        return r[0].samples >= 4 && r[1].samples >= 4;
    });
    const auto took = Clock::now() - begun;
    sampler.stop();
    // The fourth sample is due at 3 s, which leaves 400 ms of slack. A wait that runs out its 3500
    // ms fails here too.
    EXPECT_LT(took, 3400ms);
    for (std::size_t i : {0u, 1u}) {
        EXPECT_EQ(rows[i].state, ServerState::Up) << rows[i].name << ": " << rows[i].reason;
        EXPECT_GE(rows[i].samples, 4u) << rows[i].name;
        ASSERT_TRUE(rows[i].figures);
        // Searching backwards from position 0 makes this a prefix test: "15.4" gives 0, while
        // "9.15." gives npos.
        EXPECT_EQ(rows[i].figures->snapshot.server.version.rfind("15.", 0), 0u);
        EXPECT_EQ(rows[i].figures->snapshot.maxConnections, 100);
        EXPECT_GE(rows[i].figures->snapshot.connectionsUsed, 1);
        EXPECT_GT(rows[i].figures->oldestXidAge, 0);
        EXPECT_TRUE(rows[i].commitsPerSecond.has_value());
    }
    EXPECT_EQ(rows[2].state, ServerState::LoginFailed) << rows[2].reason;
    EXPECT_EQ(rows[2].reason.find("not-the-password"), std::string::npos);
    EXPECT_EQ(rows[3].state, ServerState::Refused) << rows[3].reason;
    EXPECT_EQ(rows[4].state, ServerState::TimedOut) << rows[4].reason;
    // Each dead row was reported down once, however many times it was tried.
    const auto transitions = sampler.takeTransitions();
    // Three for five rows: the live rows' first arrival at Up is not reported as a transition.
    ASSERT_EQ(transitions.size(), 3u);
    for (const auto& [row, t] : transitions) EXPECT_TRUE(t.down) << row.name;
}

TEST(PostgresFleet, AProfileThatCannotBeReadHasARowThatSaysWhy) {
    FleetTarget unreadable;
    unreadable.name = unreadable.host = "broken";
    unreadable.unreadable = "invalid config file";
    FleetSampler sampler({unreadable, targetFor("scram", clusterProfile("scram"))}, optionsForInterval(1s));
    ASSERT_TRUE(sampler.start());
    // Waits on the readable row alone, so this also shows that an unreadable neighbour does not
    // hold it up.
    const auto rows = waitFor(sampler, 2s, [](const std::vector<ServerRow>& r) { return r[1].samples >= 1; });
    EXPECT_EQ(rows[0].state, ServerState::Unreadable);
    EXPECT_EQ(rows[0].reason, "invalid config file");
    EXPECT_EQ(rows[1].state, ServerState::Up) << rows[1].reason;
}

TEST(PostgresFleet, TheServersNoticesNeverReachTheTerminal) {
    auto lib = platform::pg::libpq();
    ASSERT_TRUE(lib) << lib.error();
    const auto target = targetFor("scram", clusterProfile("scram"));
    // Captures descriptor 2 itself, because libpq prints notices to C's stderr by default. It has
    // to be in place before the connection opens.
    testing::CapturedFd err(2);
    platform::pg::AsyncConnection conn(*lib.value());
    auto step = conn.connect(target.settings);
    const auto end = Clock::now() + 5s;
    // Advances the connection until it leaves Waiting. Both calls share one 5 s deadline; past it,
    // step is still Waiting and the assertion after the call fails.
    const auto drive = [&] {
        while (step == platform::pg::AsyncConnection::Step::Waiting && Clock::now() < end) {
            // Filled in afresh each turn, since the socket and the awaited events can change
            // during a connect.
            pollfd fd{conn.socket(), conn.events(), 0};
            ::poll(&fd, 1, 100);
            step = conn.advance();
        }
    };
    drive();
    ASSERT_EQ(step, platform::pg::AsyncConnection::Step::Connected) << conn.error();
    // The DO block raises the warning and returns no rows; the SELECT supplies the single row
    // checked below.
    step = conn.send("DO $$BEGIN RAISE WARNING 'fleet notice'; END$$; SELECT 1");
    drive();
    ASSERT_EQ(step, platform::pg::AsyncConnection::Step::Done) << conn.error();
    auto outcome = conn.outcome();
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome.value().rowCount(), 1);
    EXPECT_TRUE(conn.connected());
    EXPECT_EQ(err.text(), "");
}

}  // namespace
}  // namespace quillmoor::fleet
