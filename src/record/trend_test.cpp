// Tests of the trend history: the figures taken from a sample, rates between disk samples, and
// memory bounded by the window and by count.
#include "record/trend.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quillmoor::record {
namespace {

using namespace std::chrono_literals;
const auto kStart = std::chrono::system_clock::from_time_t(1'800'000'000);

monitor::Snapshot sample(std::chrono::seconds after, std::int64_t used) {
    monitor::Snapshot s;
    s.takenAt = kStart + after;
    s.serverEpochSeconds = static_cast<double>(after.count());
    s.connectionsUsed = used;
    s.users = {{"app", 3, 5, 2, 1, 0}, {"report", 1, 0, 1, 4, 0}};
    return s;
}

monitor::Snapshot withDisk(monitor::Snapshot s, std::int64_t commits, std::int64_t hit, std::int64_t read) {
    s.server.databaseBytes = 8192;
    s.server.databaseBytesSampled = true;
    s.databases = std::vector<monitor::DatabaseStat>{{"shop", 8192, commits, hit, read, true},
                                                     {"misc", 0, 0, 0, 0, false}};
    return s;
}

double value(const Trends& t, std::size_t i, Figure f) { return t.at(i).values[static_cast<std::size_t>(f)]; }

TEST(TrendsTest, FiguresComeFromTheSampleAndRatesFromTheDiskSampleBefore) {
    Trends t;
    t.add(withDisk(sample(0s, 12), 100, 900, 100));
    t.add(sample(2s, 14));                            // no disk figures: rates and size unknown
    t.add(withDisk(sample(4s, 15), 140, 1280, 120));  // 40 commits in 4 s, 380 of 400 blocks hit
    t.add(withDisk(sample(6s, 15), 10, 1300, 125));   // statistics reset: no commit rate
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(value(t, 0, Figure::ConnectionsUsed), 12);
    EXPECT_EQ(value(t, 0, Figure::Active), 4);
    EXPECT_EQ(value(t, 0, Figure::IdleInTransaction), 3);
    EXPECT_EQ(value(t, 0, Figure::Waiting), 5);
    EXPECT_EQ(value(t, 0, Figure::DatabaseBytes), 8192);
    EXPECT_TRUE(std::isnan(value(t, 0, Figure::CommitsPerSecond)));  // nothing to measure from
    EXPECT_TRUE(std::isnan(value(t, 1, Figure::CommitsPerSecond)));
    EXPECT_TRUE(std::isnan(value(t, 1, Figure::DatabaseBytes)));
    EXPECT_DOUBLE_EQ(value(t, 2, Figure::CommitsPerSecond), 10.0);
    EXPECT_DOUBLE_EQ(value(t, 2, Figure::CacheHitRatio), 95.0);
    EXPECT_TRUE(std::isnan(value(t, 3, Figure::CommitsPerSecond)));
    EXPECT_DOUBLE_EQ(value(t, 3, Figure::CacheHitRatio), 80.0);
    EXPECT_EQ(t.series(Figure::ConnectionsUsed), (std::vector<double>{12, 14, 15, 15}));
}

TEST(TrendsTest, PointsOlderThanTheWindowGoAndTheCountNeverPassesTheCapacity) {
    Trends t(60s);
    EXPECT_EQ(t.capacity(), 60u);
    for (int i = 0; i <= 120; i += 2) t.add(sample(std::chrono::seconds(i), i));
    // Every 2 s over 120 s: the points from 60 s on are within the window.
    EXPECT_EQ(t.size(), 31u);
    EXPECT_EQ(value(t, 0, Figure::ConnectionsUsed), 60);
    EXPECT_EQ(value(t, t.size() - 1, Figure::ConnectionsUsed), 120);
    // Many samples within a second (a user pressing "sample now"): the oldest make room.
    for (int i = 0; i < 500; ++i) t.add(sample(121s, 1000 + i));
    EXPECT_EQ(t.size(), 60u);
    EXPECT_EQ(value(t, 59, Figure::ConnectionsUsed), 1499);
    EXPECT_EQ(value(t, 0, Figure::ConnectionsUsed), 1440);
}

TEST(TrendsTest, FiguresAreWrittenAsTheHeaderShowsThem) {
    EXPECT_EQ(figureText(Figure::ConnectionsUsed, 42), "42");
    EXPECT_EQ(figureText(Figure::CommitsPerSecond, 1.25), "1.2/s");
    EXPECT_EQ(figureText(Figure::CommitsPerSecond, 140.4), "140/s");
    EXPECT_EQ(figureText(Figure::CacheHitRatio, 99.14), "99.1%");
    EXPECT_EQ(figureText(Figure::Waiting, std::nan("")), "-");
    EXPECT_EQ(figureLabel(Figure::IdleInTransaction), "idle tx");
}

}  // namespace
}  // namespace quillmoor::record
