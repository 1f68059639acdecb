// The live view's recent history of the header's figures, bounded to a window.
#include "record/trend.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "monitor/format.hpp"
#include "monitor/replication.hpp"
#include "monitor/tab_figures.hpp"

namespace quillmoor::record {

namespace {

// Turns each sample into one point of figures and keeps the points in a ring of fixed size. Gauges
// come straight from the sample; rates are differences from the counters kept of an earlier one,
// so samples must be added in time order. A figure the sample cannot give stays NaN, which
// figureText writes as a dash.
struct Totals {
    double commits = 0, rollbacks = 0, hit = 0, read = 0, temp = 0;
};

Totals totals(const std::vector<monitor::DatabaseStat>& databases) {
    Totals t;
    for (const auto& d : databases) {
        t.commits += static_cast<double>(d.xactCommit);
        t.rollbacks += static_cast<double>(d.xactRollback);
        t.hit += static_cast<double>(d.blocksHit);
        t.read += static_cast<double>(d.blocksRead);
        t.temp += static_cast<double>(d.tempBytes);
    }
    return t;
}

// The values follow the field order of Totals; all are doubles, so a swapped pair would still
// compile.
Totals totals(const monitor::ServerTotals& server) {
    return {static_cast<double>(server.commits), static_cast<double>(server.rollbacks),
            static_cast<double>(server.blocksHit), static_cast<double>(server.blocksRead),
            static_cast<double>(server.tempBytes)};
}

// A counter that went down is a statistics reset: no honest figure for that step.
double perSecond(double before, double now, double seconds) {
    // Equal readings give 0, a real figure, while no elapsed time gives NaN instead of a division
    // by zero.
    if (seconds <= 0 || now < before) return std::nan("");
    return (now - before) / seconds;
}

// The rates between two readings of the counters, `seconds` apart on the server's clock.
void setRates(TrendPoint& p, const Totals& before, const Totals& now, double seconds) {
    auto set = [&p](Figure f, double v) { p.values[static_cast<std::size_t>(f)] = v; };
    set(Figure::CommitsPerSecond, perSecond(before.commits, now.commits, seconds));
    set(Figure::RollbacksPerSecond, perSecond(before.rollbacks, now.rollbacks, seconds));
    set(Figure::TempBytesPerSecond, perSecond(before.temp, now.temp, seconds));
    const double asked = (now.hit - before.hit) + (now.read - before.read);
    // Both counters are checked because a fall in one can hide in the sum: hits up 500 and reads
    // down 100 would give 125%. Hits from 900 to 1280 and reads from 100 to 120 give 380 of 400,
    // so 95. With no block asked for, the figure stays NaN.
    if (asked > 0 && now.hit >= before.hit && now.read >= before.read)
        set(Figure::CacheHitRatio, 100.0 * (now.hit - before.hit) / asked);
}

std::string fixed(double value, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return buf;
}

// The decimals are chosen before rounding: 140.4 gives "140/s", but 9.96 gives "10.0/s".
std::string perSecondText(double value) { return fixed(value, value < 10 ? 1 : 0) + "/s"; }

}  // namespace

std::string_view figureLabel(Figure figure) {
    switch (figure) {
        case Figure::ConnectionsUsed:
            return "conns";
        case Figure::Active:
            return "active";
        case Figure::IdleInTransaction:
            return "idle tx";
        case Figure::Waiting:
            return "waiting";
        case Figure::CommitsPerSecond:
            return "commits";
        case Figure::RollbacksPerSecond:
            return "rollbacks";
        case Figure::CacheHitRatio:
            return "cache hit";
        case Figure::TempBytesPerSecond:
            return "temp";
        case Figure::ReplicationLag:
            return "lag";
        case Figure::DatabaseBytes:
            return "size";
    }
    return "";
}

std::string figureText(Figure figure, double value) {
    // Tested first because the integer conversions below have no defined result for NaN.
    if (std::isnan(value)) return "-";
    switch (figure) {
        case Figure::CommitsPerSecond:
        case Figure::RollbacksPerSecond:
            return perSecondText(value);
        case Figure::CacheHitRatio:
            return fixed(value, 1) + "%";
        case Figure::TempBytesPerSecond:
            return monitor::formatBytes(std::llround(value)) + "/s";
        case Figure::ReplicationLag:
            return monitor::formatDuration(value);
        case Figure::DatabaseBytes:
            return monitor::formatBytes(static_cast<std::int64_t>(value));
        default:
            return fixed(value, 0);
    }
}

// One slot per second of the window, and at least one, since at() and push() take indexes modulo
// the size.
Trends::Trends(std::chrono::seconds window)
    : window_(window), points_(static_cast<std::size_t>(std::max<long long>(window.count(), 1))) {}

void Trends::add(const monitor::Snapshot& s) {
    const double unknown = std::nan("");
    TrendPoint p;
    p.at = s.takenAt;
    // The array starts as zeros, which would pass for measured values.
    p.values.fill(unknown);
    auto set = [&p](Figure f, double v) { p.values[static_cast<std::size_t>(f)] = v; };
    set(Figure::ConnectionsUsed, static_cast<double>(s.connectionsUsed));
    double active = 0, idleTx = 0, waiting = 0;
    for (const auto& u : s.users) {
        active += static_cast<double>(u.active);
        idleTx += static_cast<double>(u.idleInTransaction);
        waiting += static_cast<double>(u.waitingOnLock);
    }
    set(Figure::Active, active);
    set(Figure::IdleInTransaction, idleTx);
    set(Figure::Waiting, waiting);
    if (s.server.databaseBytesSampled)
        set(Figure::DatabaseBytes, static_cast<double>(s.server.databaseBytes));
    // Once the tab's replication figures were read they decide alone: if they give no lag, the
    // figure stays NaN and the sample's own lag is not used.
    if (s.tabs && s.tabs->replication) {
        if (const auto lag = s.tabs->replication->headlineLagSeconds()) set(Figure::ReplicationLag, *lag);
    } else if (s.replicationLagSeconds) {
        set(Figure::ReplicationLag, *s.replicationLagSeconds);
    }
    if (s.totals) {
        // The whole server's counters come with every sample: rates at every refresh.
        if (lastTotals_)
            setRates(p, totals(lastTotals_->second), totals(*s.totals),
                     s.serverEpochSeconds - lastTotals_->first);
        // Stored even after a counter fell, so only that step loses its rate: commits of 140, 3
        // and 13, two seconds apart, give NaN and then 5/s.
        lastTotals_ = std::make_pair(s.serverEpochSeconds, *s.totals);
    } else if (s.databases) {
        // Samples without counters leave lastDisk_ alone, so the next rate spans the gap: 100
        // commits at 0 s and 140 at 4 s give 10/s.
        if (lastDisk_ && lastDisk_->databases) {
            setRates(p, totals(*lastDisk_->databases), totals(*s.databases),
                     s.serverEpochSeconds - lastDisk_->serverEpochSeconds);
        }
        // Keeps just the clock and the counters, so the rest of the sample is not held until the
        // next one.
        monitor::Snapshot kept;
        kept.serverEpochSeconds = s.serverEpochSeconds;
        kept.databases = s.databases;
        lastDisk_ = std::move(kept);
    }
    push(p);
}

void Trends::push(const TrendPoint& point) {
    // A point exactly as old as the window stays: with 60 s, the point of second 60 is still there
    // at second 120.
    while (count_ > 0 && point.at - at(0).at > window_) {
        first_ = (first_ + 1) % points_.size();
        --count_;
    }
    // Samples closer together than a second can fill the ring within the window; the oldest then
    // makes room.
    if (count_ == points_.size()) {
        first_ = (first_ + 1) % points_.size();
        --count_;
    }
    // The slot after the newest, wrapping round: with 60 slots, first_ 58 and count_ 5, it is slot
    // 3.
    points_[(first_ + count_) % points_.size()] = point;
    ++count_;
}

// NaN values are kept, so index i here matches at(i) for every figure.
std::vector<double> Trends::series(Figure figure) const {
    std::vector<double> out;
    out.reserve(count_);
    for (std::size_t i = 0; i < count_; ++i) out.push_back(at(i).values[static_cast<std::size_t>(figure)]);
    return out;
}

}  // namespace quillmoor::record
