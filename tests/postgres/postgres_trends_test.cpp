// The trends on a real server: rollbacks and temporary bytes run between two samples show up as
// rates in the history the live view draws its sparklines from.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>

#include "cluster_facts.hpp"
#include "monitor/sampler.hpp"
#include "platform/pg/connection.hpp"
#include "record/trend.hpp"

namespace quillmoor::record {
namespace {
namespace pg = platform::pg;

pg::Connection connect() {
    auto conn = pg::Connection::open(pg::ConnectSettings{quillmoor::testing::adminConnInfo(), {}});
    if (!conn) throw std::runtime_error(conn.error());
    return std::move(conn).value();
}

void run(pg::Connection& conn, const std::string& sql) {
    auto done = conn.exec(sql);
    if (!done) throw std::runtime_error(sql + ": " + done.error());
}

double value(const Trends& t, std::size_t i, Figure f) { return t.at(i).values[static_cast<std::size_t>(f)]; }

// The rates come with every sample, whether or not the disk figures are read with it.
class PostgresTrends : public ::testing::TestWithParam<bool> {};

TEST_P(PostgresTrends, RollbacksAndTemporaryFilesBetweenTwoSamplesShowAsRates) {
    const bool withDisk = GetParam();
    pg::Connection watcher = connect();
    pg::Connection worker = connect();
    const monitor::Exec exec = [&watcher](std::string_view sql) { return watcher.exec(sql); };
    Trends trends;
    auto first = monitor::takeSnapshot(exec, withDisk);
    ASSERT_TRUE(first.ok()) << first.error();
    trends.add(first.value());
    ASSERT_TRUE(std::isnan(value(trends, 0, Figure::RollbacksPerSecond)));  // nothing to measure from

    constexpr int kRollbacks = 25;
    for (int i = 0; i < kRollbacks; ++i) run(worker, "BEGIN; SELECT 1; ROLLBACK");
    // A sort larger than the memory allowed it spills to a temporary file.
    run(worker, "SET work_mem = '64kB'");
    run(worker, "SELECT count(*) FROM (SELECT g FROM generate_series(1, 200000) g ORDER BY g DESC) s");

    // A session hands its counters to the shared statistics when it goes idle, at most once a
    // second and otherwise ten seconds later; this one is told to at once. Sample until they
    // show (or give up), as the view would on its next refreshes.
    run(worker, "SELECT pg_stat_force_next_flush()");
    // Each step's rate times its length is what the counter moved in it.
    double rolledBack = 0, tempBytes = 0;
    double before = first.value().serverEpochSeconds;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline && (rolledBack < kRollbacks - 0.5 || tempBytes <= 0)) {
        auto next = monitor::takeSnapshot(exec, withDisk);
        ASSERT_TRUE(next.ok()) << next.error();
        trends.add(next.value());
        const std::size_t last = trends.size() - 1;
        const double rollbacks = value(trends, last, Figure::RollbacksPerSecond);
        const double temp = value(trends, last, Figure::TempBytesPerSecond);
        ASSERT_FALSE(std::isnan(rollbacks)) << "step " << last;
        ASSERT_FALSE(std::isnan(temp)) << "step " << last;
        const double seconds = next.value().serverEpochSeconds - before;
        rolledBack += rollbacks * seconds;
        tempBytes += temp * seconds;
        before = next.value().serverEpochSeconds;
    }
    // Other tests may roll back beside this one: at least these, never fewer.
    EXPECT_GE(rolledBack, kRollbacks - 0.5);
    // The sort of 200,000 integers spills more than a megabyte.
    EXPECT_GT(tempBytes, 1'000'000);
    // The sparkline of the rate has a known value at its end.
    const auto series = trends.series(Figure::RollbacksPerSecond);
    EXPECT_FALSE(std::isnan(series.back()));
}

INSTANTIATE_TEST_SUITE_P(Samples, PostgresTrends, ::testing::Bool(),
                         [](const auto& sample) { return sample.param ? "WithDisk" : "SessionsOnly"; });

}  // namespace
}  // namespace quillmoor::record
