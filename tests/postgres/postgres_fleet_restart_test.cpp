// A server stopped and started again goes down and comes back in its fleet row, reported once
// each way, while the fleet keeps sampling.
#include <gtest/gtest.h>

#include "cluster_facts.hpp"
#include "fleet/run.hpp"
#include "fleet/sampler.hpp"
#include "fleet_rows.hpp"

namespace quillmoor::fleet {
namespace {

using namespace std::chrono_literals;

TEST(PostgresFleetRestart, AStoppedServerGoesDownAndComesBackOnceEach) {
    FleetSampler sampler({targetFor("scram", testing::clusterProfile("scram"))}, optionsForInterval(1s));
    ASSERT_TRUE(sampler.start());
    auto rows = waitFor(sampler, 3s, [](const auto& r) { return r[0].state == ServerState::Up; });
    ASSERT_EQ(rows[0].state, ServerState::Up) << rows[0].reason;

    testing::stopServer();
    rows = waitFor(sampler, 4s, [](const auto& r) { return isDown(r[0].state); });
    EXPECT_TRUE(isDown(rows[0].state)) << stateName(rows[0].state);
    EXPECT_FALSE(rows[0].reason.empty());
    EXPECT_TRUE(rows[0].retryAt.has_value());
    testing::startServer();
    // The first failure is retried on the interval, the next after two: well within 6 s.
    rows = waitFor(sampler, 6s, [](const auto& r) { return r[0].state == ServerState::Up; });
    sampler.stop();
    EXPECT_EQ(rows[0].state, ServerState::Up) << rows[0].reason;

    const auto transitions = sampler.takeTransitions();
    ASSERT_EQ(transitions.size(), 2u);
    EXPECT_TRUE(transitions[0].second.down);
    EXPECT_FALSE(transitions[1].second.down);
}

}  // namespace
}  // namespace quillmoor::fleet
