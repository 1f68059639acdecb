/*
 * These tests feed hand-built snapshots to databaseRates and check both the figures and the cases
 * where a figure must be absent. Two small helpers make the snapshots, so each test states only a
 * server time and the counters of its databases. Growth is always measured from the first
 * snapshot, while commits and cache hits are measured from the previous one, so the tests give the
 * two different contents where that matters. The last test works at the ends of the 64-bit range.
 */
#include "monitor/rates.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quillmoor::monitor {
namespace {

// An empty vector still sets `databases`, which means disk figures that name no database; a
// snapshot without disk figures leaves the member unset and is built by hand below.
Snapshot at(double epoch, std::vector<DatabaseStat> databases) {
    Snapshot s;
    s.serverEpochSeconds = epoch;
    s.databases = std::move(databases);
    return s;
}

// The values are matched to DatabaseStat by position, so their order must follow its declaration;
// the closing true marks the size as visible.
DatabaseStat db(std::string name, std::int64_t bytes, std::int64_t commits, std::int64_t hit,
                std::int64_t read) {
    return {std::move(name), bytes, commits, hit, read, true};
}

// From first to current 2,000,000 bytes in 120 s make 1,000,000 a minute; measured from previous
// it would be 4,500,000, so a mix-up of the two snapshots shows. Commits give 200 in 20 s, and 900
// hits with 100 reads give 0.9.
TEST(Rates, GrowthSinceFirstAndRatesSincePrevious) {
    const Snapshot first = at(1000, {db("app", 1'000'000, 10, 0, 0)});
    const Snapshot previous = at(1100, {db("app", 1'500'000, 100, 1000, 100)});
    const Snapshot current = at(1120, {db("app", 3'000'000, 300, 1900, 200)});
    const auto rates = databaseRates(first, previous, current);
    ASSERT_EQ(rates.size(), 1u);
    EXPECT_EQ(rates[0].name, "app");
    ASSERT_TRUE(rates[0].growthBytesPerMinute);
    EXPECT_DOUBLE_EQ(*rates[0].growthBytesPerMinute, 2'000'000.0 * 60 / 120);
    ASSERT_TRUE(rates[0].commitsPerSecond);
    EXPECT_DOUBLE_EQ(*rates[0].commitsPerSecond, 200.0 / 20);
    ASSERT_TRUE(rates[0].cacheHitRatio);
    EXPECT_DOUBLE_EQ(*rates[0].cacheHitRatio, 900.0 / 1000);
}

TEST(Rates, NoFigureWhereNoneIsHonest) {
    struct Case {
        const char* name;
        Snapshot first, previous, current;
        bool growth, commits, hit;
    };
    // A hidden size rules out growth alone: the counters still give 50 commits in 10 s, and 500
    // hits out of 500 blocks asked for.
    DatabaseStat hidden = db("app", 0, 100, 1000, 100);
    hidden.sizeVisible = false;
    DatabaseStat hiddenLater = hidden;
    hiddenLater.xactCommit = 150;
    hiddenLater.blocksHit = 1500;
    // The three flags say which figures must exist. The cache ratio survives both clock cases
    // because it divides blocks by blocks and needs no elapsed time, whereas a reset of one
    // counter leaves the figures built on the others intact.
    const std::vector<Case> cases = {
        {"commits reset", at(0, {db("app", 1, 100, 10, 10)}), at(10, {db("app", 1, 500, 10, 10)}),
         at(20, {db("app", 1, 3, 20, 10)}), true, false, true},
        {"block counters reset", at(0, {db("app", 1, 1, 10, 10)}), at(10, {db("app", 1, 1, 900, 90)}),
         at(20, {db("app", 1, 2, 5, 1)}), true, true, false},
        {"no block asked for", at(0, {db("app", 1, 1, 10, 10)}), at(10, {db("app", 1, 1, 10, 10)}),
         at(20, {db("app", 1, 1, 10, 10)}), true, true, false},
        {"no server time passed", at(20, {db("app", 1, 1, 10, 10)}), at(20, {db("app", 1, 1, 10, 10)}),
         at(20, {db("app", 1, 5, 20, 10)}), false, false, true},
        {"server clock went back", at(30, {db("app", 1, 1, 10, 10)}), at(30, {db("app", 1, 1, 10, 10)}),
         at(20, {db("app", 1, 5, 20, 10)}), false, false, true},
        {"database new since", at(0, {}), at(10, {}), at(20, {db("app", 1, 5, 20, 10)}), false, false, false},
        {"size not visible", at(0, {hidden}), at(10, {hidden}), at(20, {hiddenLater}), false, true, true},
    };
    for (const Case& c : cases) {
        const auto rates = databaseRates(c.first, c.previous, c.current);
        // Stops the whole test when the count is wrong, since the checks below index the first
        // entry.
        ASSERT_EQ(rates.size(), 1u) << c.name;
        EXPECT_EQ(rates[0].growthBytesPerMinute.has_value(), c.growth) << c.name;
        EXPECT_EQ(rates[0].commitsPerSecond.has_value(), c.commits) << c.name;
        EXPECT_EQ(rates[0].cacheHitRatio.has_value(), c.hit) << c.name;
        if (rates[0].commitsPerSecond) {
            EXPECT_GE(*rates[0].commitsPerSecond, 0) << c.name;
        }
    }
}

TEST(Rates, OneEntryPerCurrentDatabaseInItsOrderAndShrinkingIsNegative) {
    const Snapshot first = at(0, {db("b", 600, 0, 0, 0), db("a", 100, 0, 0, 0)});
    // `databases` stays unset here, so the lookup in it finds nothing for any name.
    Snapshot noDisk;
    noDisk.serverEpochSeconds = 30;
    const Snapshot current = at(60, {db("a", 400, 0, 0, 0), db("c", 9, 0, 0, 0), db("b", 0, 0, 0, 0)});
    const auto rates = databaseRates(first, noDisk, current);
    ASSERT_EQ(rates.size(), 3u);
    EXPECT_EQ(rates[0].name, "a");
    EXPECT_EQ(rates[1].name, "c");
    EXPECT_EQ(rates[2].name, "b");
    // Database a grew by 300 bytes in 60 s and b lost 600, although the two stand in the opposite
    // order in `first`: matching is by name.
    EXPECT_DOUBLE_EQ(rates[0].growthBytesPerMinute.value(), 300);
    EXPECT_FALSE(rates[1].growthBytesPerMinute);
    EXPECT_DOUBLE_EQ(rates[2].growthBytesPerMinute.value(), -600);
    // A previous snapshot without disk figures gives no difference.
    EXPECT_FALSE(rates[0].commitsPerSecond);

    EXPECT_TRUE(databaseRates(first, first, noDisk).empty());
}

}  // namespace
}  // namespace quillmoor::monitor

namespace quillmoor::monitor {
namespace {

// Subtracting these as integers would overflow, which is undefined for signed types. As doubles,
// the size grows by about 1.8e19 in 60 s, and hits and reads both rise by about 2^63, hence the
// ratio of one half.
TEST(Rates, CountersNearTheLimitsOfAnIntegerGiveFiguresInsteadOfWrapping) {
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    constexpr auto least = std::numeric_limits<std::int64_t>::min();
    Snapshot before, after;
    before.serverEpochSeconds = 100;
    after.serverEpochSeconds = 160;
    before.databases = std::vector<DatabaseStat>{{"db", least, -10, -1, -1, true}};
    after.databases = std::vector<DatabaseStat>{{"db", most, most, most, most, true}};
    const auto rates = databaseRates(before, before, after);
    ASSERT_EQ(rates.size(), 1u);
    ASSERT_TRUE(rates[0].growthBytesPerMinute);
    EXPECT_GT(*rates[0].growthBytesPerMinute, 1e19);
    ASSERT_TRUE(rates[0].commitsPerSecond);
    EXPECT_GT(*rates[0].commitsPerSecond, 1e16);
    ASSERT_TRUE(rates[0].cacheHitRatio);
    EXPECT_DOUBLE_EQ(*rates[0].cacheHitRatio, 0.5);
}

}  // namespace
}  // namespace quillmoor::monitor
