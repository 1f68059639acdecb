// Tests of the trend history: the figures taken from a sample, rates between disk samples, and
// memory bounded by the window and by count.
#include "record/trend.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "monitor/replication.hpp"
#include "monitor/tab_figures.hpp"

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

// Two databases, so that the rates are seen to sum over every database.
struct Counters {
    std::int64_t commits, rollbacks, temp;
};
monitor::Snapshot withCounters(monitor::Snapshot s, Counters c) {
    s.databases = std::vector<monitor::DatabaseStat>{
        {"shop", 8192, c.commits - 1, 10, 0, true, c.rollbacks - 1, c.temp - 1000},
        {"misc", 0, 1, 0, 0, false, 1, 1000}};
    return s;
}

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

TEST(TrendsTest, EachCounterGivesARateOfItsOwnAndAResetLosesOnlyItsOwnStep) {
    const double none = std::nan("");
    struct Case {
        const char* name;
        Counters before, after;
        std::chrono::seconds apart;
        double commits, rollbacks, temp;  // per second; NaN: no figure
    };
    const std::vector<Case> cases{
        {"steady", {100, 10, 4096}, {140, 18, 4096 + 8 * 65536}, 4s, 10, 2, 2 * 65536},
        {"nothing happened", {100, 10, 4096}, {100, 10, 4096}, 2s, 0, 0, 0},
        {"rollbacks reset", {100, 10, 4096}, {120, 3, 4096}, 2s, 10, none, 0},
        {"temporary bytes reset", {100, 10, 900000}, {120, 12, 4096}, 2s, 10, 1, none},
        {"everything reset", {100, 10, 900000}, {5, 2, 4096}, 2s, none, none, none},
        {"no server time passed", {100, 10, 4096}, {140, 18, 8192}, 0s, none, none, none},
    };
    for (const Case& c : cases) {
        Trends t;
        t.add(withCounters(sample(0s, 1), c.before));
        t.add(sample(c.apart / 2, 1));  // no disk figures between: the rate spans it
        t.add(withCounters(sample(c.apart, 1), c.after));
        ASSERT_EQ(t.size(), 3u) << c.name;
        for (std::size_t i : {0u, 1u})  // the first sample has nothing to measure from
            for (Figure f :
                 {Figure::CommitsPerSecond, Figure::RollbacksPerSecond, Figure::TempBytesPerSecond})
                EXPECT_TRUE(std::isnan(value(t, i, f))) << c.name << " point " << i;
        const auto expect = [&](Figure f, double want) {
            const double got = value(t, 2, f);
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(got)) << c.name << ": " << figureLabel(f) << " " << got;
            else
                EXPECT_DOUBLE_EQ(got, want) << c.name << ": " << figureLabel(f);
        };
        expect(Figure::CommitsPerSecond, c.commits);
        expect(Figure::RollbacksPerSecond, c.rollbacks);
        expect(Figure::TempBytesPerSecond, c.temp);
    }
}

TEST(TrendsTest, TheLagIsTheWorstStandbysOnAPrimaryAndItsOwnOnAStandby) {
    const auto withReplication = [](monitor::Snapshot s, monitor::ReplicationSample r) {
        auto tabs = std::make_shared<monitor::TabFigures>();
        tabs->replication = std::move(r);
        s.tabs = std::move(tabs);
        return s;
    };
    monitor::ReplicationSample primary;
    primary.senders.resize(3);
    primary.senders[0].replayLagSeconds = 1.5;
    primary.senders[1].replayLagSeconds = 7.25;  // the worst
    // the third has replayed everything: the server shows no lag for it
    monitor::ReplicationSample standby;
    standby.standby = true;
    standby.position = monitor::StandbyPosition{};
    standby.position->lastReplayAgeSeconds = 42;
    monitor::ReplicationSample alone;  // a primary without standbys has nothing to lag

    Trends t;
    t.add(withReplication(sample(0s, 1), primary));
    t.add(withReplication(sample(2s, 1), standby));
    t.add(withReplication(sample(4s, 1), alone));
    t.add(sample(6s, 1));  // the replication figures were not read with this one
    EXPECT_DOUBLE_EQ(value(t, 0, Figure::ReplicationLag), 7.25);
    EXPECT_DOUBLE_EQ(value(t, 1, Figure::ReplicationLag), 42);
    EXPECT_TRUE(std::isnan(value(t, 2, Figure::ReplicationLag)));
    EXPECT_TRUE(std::isnan(value(t, 3, Figure::ReplicationLag)));
}

TEST(TrendsTest, TheServersCountersGiveRatesAtEverySampleAndWinOverTheDiskFigures) {
    const auto withTotals = [](monitor::Snapshot s, monitor::ServerTotals totals) {
        s.totals = totals;
        return s;
    };
    Trends t;
    t.add(withTotals(sample(0s, 1), {100, 10, 900, 100, 0}));
    t.add(withTotals(sample(2s, 1), {120, 12, 1090, 110, 65536}));  // 20 commits, 190 of 200 blocks hit
    // Disk figures in the same sample count less than the whole server's: 5 commits here would
    // say 1.25/s, the server says 10/s.
    t.add(withTotals(withDisk(sample(4s, 1), 5, 0, 0), {140, 12, 1090, 110, 65536}));
    t.add(withTotals(sample(6s, 1), {3, 0, 5, 5, 0}));  // statistics reset: no figure for that step
    t.add(withTotals(sample(8s, 1), {13, 1, 15, 5, 4096}));
    EXPECT_TRUE(std::isnan(value(t, 0, Figure::CommitsPerSecond)));
    EXPECT_DOUBLE_EQ(value(t, 1, Figure::CommitsPerSecond), 10);
    EXPECT_DOUBLE_EQ(value(t, 1, Figure::RollbacksPerSecond), 1);
    EXPECT_DOUBLE_EQ(value(t, 1, Figure::TempBytesPerSecond), 32768);
    EXPECT_DOUBLE_EQ(value(t, 1, Figure::CacheHitRatio), 95);
    EXPECT_DOUBLE_EQ(value(t, 2, Figure::CommitsPerSecond), 10);
    EXPECT_TRUE(std::isnan(value(t, 2, Figure::CacheHitRatio)));  // no block was asked for
    EXPECT_TRUE(std::isnan(value(t, 3, Figure::CommitsPerSecond)));
    EXPECT_DOUBLE_EQ(value(t, 4, Figure::CommitsPerSecond), 5);
    EXPECT_DOUBLE_EQ(value(t, 4, Figure::TempBytesPerSecond), 2048);
}

TEST(TrendsTest, TheLagOfEverySampleStandsWhereTheReplicationTabWasNotRead) {
    monitor::Snapshot everyRefresh = sample(0s, 1);
    everyRefresh.replicationLagSeconds = 3.5;
    monitor::Snapshot both = sample(2s, 1);
    both.replicationLagSeconds = 3.5;
    auto tabs = std::make_shared<monitor::TabFigures>();
    tabs->replication = monitor::ReplicationSample{};
    tabs->replication->senders.resize(1);
    tabs->replication->senders[0].replayLagSeconds = 9;
    both.tabs = std::move(tabs);
    Trends t;
    t.add(everyRefresh);
    t.add(both);
    EXPECT_DOUBLE_EQ(value(t, 0, Figure::ReplicationLag), 3.5);
    EXPECT_DOUBLE_EQ(value(t, 1, Figure::ReplicationLag), 9);  // the tab's fuller reading wins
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
    EXPECT_EQ(figureText(Figure::RollbacksPerSecond, 0.5), "0.5/s");
    EXPECT_EQ(figureText(Figure::TempBytesPerSecond, 1536), "1.5 KiB/s");
    EXPECT_EQ(figureText(Figure::ReplicationLag, 125), "2m05s");
    EXPECT_EQ(figureLabel(Figure::RollbacksPerSecond), "rollbacks");
    EXPECT_EQ(figureLabel(Figure::IdleInTransaction), "idle tx");
}

}  // namespace
}  // namespace quillmoor::record
