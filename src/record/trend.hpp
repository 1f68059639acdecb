// The live view's recent history: the header's figures of every sample over the last hour, in
// memory that stops growing once the hour is full.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "monitor/snapshot.hpp"

namespace quillmoor::record {

/// The figures kept for each sample.
enum class Figure : std::size_t {
    ConnectionsUsed,     ///< as the gauge counts them
    Active,              ///< sessions running a statement
    IdleInTransaction,   ///< sessions holding a transaction open and doing nothing
    Waiting,             ///< sessions waiting for a lock
    CommitsPerSecond,    ///< over every database, since the last sample with disk figures
    RollbacksPerSecond,  ///< likewise
    CacheHitRatio,       ///< percent of blocks found in the buffer cache, over every database
    TempBytesPerSecond,  ///< written to temporary files, over every database, likewise
    /// Seconds: on a primary its worst standby's replay lag, on a standby its own replay age;
    /// known for the samples that read the replication figures
    ReplicationLag,
    DatabaseBytes,  ///< the connected database's size
};
inline constexpr std::size_t kFigureCount = 10;

/// The short name the header shows before a figure's sparkline ("conns", "active", ...).
std::string_view figureLabel(Figure figure);
/// A value of the figure as the header writes it ("42", "1.5/s", "99.1%", "2.0 MiB/s", "4s",
/// "7.6 MiB").
std::string figureText(Figure figure, double value);

/// One sample's figures; NaN where the sample did not have it.
struct TrendPoint {
    std::chrono::system_clock::time_point at{};
    std::array<double, kFigureCount> values{};
};

/// The figures of the samples of the last `window`, oldest first. Memory is bounded twice: by
/// time (points older than the window go) and by count (one point per second of the window at
/// most, the shortest refresh), so samples taken faster than that cannot grow it either.
class Trends {
public:
    explicit Trends(std::chrono::seconds window = std::chrono::hours(1));

    /// Adds a sample's figures. Rates come from the last sample before it that had disk figures.
    void add(const monitor::Snapshot& snapshot);

    std::size_t size() const { return count_; }
    std::size_t capacity() const { return points_.size(); }
    /// The i-th point, oldest first.
    const TrendPoint& at(std::size_t i) const { return points_[(first_ + i) % points_.size()]; }
    /// One figure over the kept points, oldest first.
    std::vector<double> series(Figure figure) const;

private:
    void push(const TrendPoint& point);

    std::chrono::seconds window_;
    std::vector<TrendPoint> points_;  // a ring of fixed size
    std::size_t first_ = 0, count_ = 0;
    std::optional<monitor::Snapshot> lastDisk_;  // only its database counters are read
    std::optional<std::pair<double, monitor::ServerTotals>>
        lastTotals_;  // the server's clock, and its counters
};

}  // namespace quillmoor::record
