// The lock tree built from blocker lists: heads, depth, counts, several blockers, rings, bounds.
#include "monitor/lock_tree.hpp"

#include <gtest/gtest.h>

namespace quillmoor::monitor {
namespace {

struct Case {
    // Becomes the last part of the test's name, so it must be unique and free of spaces and
    // punctuation.
    const char* name;
    std::vector<WaitEdge> sessions;
    // Rows list pid, depth, waitingBehind, severalBlockers and inCycle; the flags left out are
    // false.
    std::vector<LockTreeRow> tree;
};

class LockTreeCases : public ::testing::TestWithParam<Case> {};

// Compares whole vectors, so the drawing order is checked along with the fields.
TEST_P(LockTreeCases, BuildsTheExpectedRows) { EXPECT_EQ(lockTree(GetParam().sessions), GetParam().tree); }

// In the heads case 7 holds up two sessions and comes first; 4 and 5 hold up one each, so the
// lower pid wins. In the ring case 30 and 31 both wait, so neither is a head: drawing starts at
// 30, and its second appearance at depth 2 is marked and not followed further.
INSTANTIATE_TEST_SUITE_P(
    LockTree, LockTreeCases,
    ::testing::Values(
        Case{"NobodyWaits", {{1, {}}, {2, {}}}, {}},
        Case{"ChainOfDepthThree",
             {{10, {}}, {11, {10}}, {12, {11}}, {13, {12}}},
             {{10, 0, 3}, {11, 1, 2}, {12, 2, 1}, {13, 3, 0}}},
        Case{"HeadsByHowManyTheyHoldUpThenPid",
             {{5, {}}, {6, {5}}, {7, {}}, {8, {7}}, {9, {7}}, {4, {}}, {3, {4}}},
             {{7, 0, 2}, {8, 1, 0}, {9, 1, 0}, {4, 0, 1}, {3, 1, 0}, {5, 0, 1}, {6, 1, 0}}},
        Case{"SeveralBlockersShowUnderEachMarked",
             {{1, {}}, {2, {}}, {3, {1, 2}}},
             {{1, 0, 1}, {3, 1, 0, true}, {2, 0, 1}, {3, 1, 0, true}}},
        Case{"RepeatedAndSelfBlockersCountOnce", {{1, {}}, {2, {1, 1, 2, 1}}}, {{1, 0, 1}, {2, 1, 0}}},
        Case{"ABlockerWithoutARowOfItsOwnIsAHead",
             {{20, {99}}, {21, {99}}},
             {{99, 0, 2}, {20, 1, 0}, {21, 1, 0}}},
        Case{"ARingWithoutAHeadStartsAtItsLowestPidAndStops",
             {{31, {30}}, {30, {31}}},
             {{30, 0, 1}, {31, 1, 1}, {30, 2, 1, false, true}}}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

TEST(LockTree, ThirtyBehindOneIdleTransactionIsOneRootWithThirtyChildren) {
    std::vector<WaitEdge> sessions{{100, {}}};
    for (std::int64_t pid = 200; pid < 230; ++pid) sessions.push_back({pid, {100}});
    const auto tree = lockTree(sessions);
    ASSERT_EQ(tree.size(), 31u);
    EXPECT_EQ(tree[0], (LockTreeRow{100, 0, 30}));
    for (std::size_t i = 1; i < tree.size(); ++i) EXPECT_EQ(tree[i].depth, 1) << i;
}

// Only 62 sessions, but depth d would hold 2^(d+1) rows, over four billion in all by depth 30. The
// bound therefore has to stop the walk itself; trimming a finished list would come too late.
TEST(LockTree, LayersOfSessionsUnderEveryBlockerStopAtTheBound) {
    // Each layer waits on every session of the layer above: drawn in full it doubles per layer.
    std::vector<WaitEdge> sessions{{1, {}}, {2, {}}};
    std::vector<std::int64_t> above{1, 2};
    std::int64_t next = 3;
    for (int layer = 0; layer < 30; ++layer) {
        std::vector<std::int64_t> here{next, next + 1};
        for (auto pid : here) sessions.push_back({pid, above});
        // Only after both sessions of this layer have taken the old list as their blockers.
        above = here;
        next += 2;
    }
    EXPECT_EQ(lockTree(sessions, 1000).size(), 1000u);
}

}  // namespace
}  // namespace quillmoor::monitor
