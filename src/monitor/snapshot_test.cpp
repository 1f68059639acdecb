// The snapshot record's own arithmetic on figures that come from outside.
#include "monitor/snapshot.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quillmoor::monitor {
namespace {

// Feeds hand-written counts through UserStates::total() and compares the sums, with the user name
// labelling a failure. Each addition is clamped in turn, not the final sum: kMax plus 1 stays
// kMax, then minus 5 gives kMax - 5.
TEST(UserStates, TotalAddsTheCountsAndHoldsAtTheLimitsOfItsType) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    const struct {
        UserStates states;
        std::int64_t total;
    } cases[] = {
        {{"app", 2, 5, 1, 1, 3}, 12},
        {{"none", 0, 0, 0, 0, 0}, 0},
        {{"huge", kMax, kMax, 0, 0, 0}, kMax},
        {{"huge then less", kMax, 1, -5, 0, 0}, kMax - 5},
        {{"negative", kMin, -1, 0, 0, 0}, kMin},
    };
    for (const auto& c : cases) EXPECT_EQ(c.states.total(), c.total) << c.states.user;
}

}  // namespace
}  // namespace quillmoor::monitor
