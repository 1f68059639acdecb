// Rates per database made from the cumulative figures of snapshots.
#include "monitor/rates.hpp"

#include <algorithm>

namespace quillmoor::monitor {
namespace {

const DatabaseStat* find(const Snapshot& snapshot, const std::string& name) {
    if (!snapshot.databases) return nullptr;
    for (const DatabaseStat& db : *snapshot.databases)
        if (db.name == name) return &db;
    return nullptr;
}

// b - a without overflow: the counters come from the server, which may send anything.
double difference(std::int64_t a, std::int64_t b) { return static_cast<double>(b) - static_cast<double>(a); }

}  // namespace

std::vector<DatabaseRates> databaseRates(const Snapshot& first, const Snapshot& previous,
                                         const Snapshot& current) {
    std::vector<DatabaseRates> rates;
    if (!current.databases) return rates;
    const double sinceFirst = current.serverEpochSeconds - first.serverEpochSeconds;
    const double sincePrevious = current.serverEpochSeconds - previous.serverEpochSeconds;
    for (const DatabaseStat& now : *current.databases) {
        DatabaseRates rate;
        rate.name = now.name;
        if (const DatabaseStat* then = find(first, now.name);
            then && sinceFirst > 0 && then->sizeVisible && now.sizeVisible)
            rate.growthBytesPerMinute = difference(then->bytes, now.bytes) * 60.0 / sinceFirst;
        if (const DatabaseStat* before = find(previous, now.name)) {
            // Counters only grow; one that went down was reset, and the difference means nothing.
            if (sincePrevious > 0 && now.xactCommit >= before->xactCommit)
                rate.commitsPerSecond = difference(before->xactCommit, now.xactCommit) / sincePrevious;
            if (now.blocksHit >= before->blocksHit && now.blocksRead >= before->blocksRead) {
                const double hit = difference(before->blocksHit, now.blocksHit);
                const double asked = hit + difference(before->blocksRead, now.blocksRead);
                if (asked > 0) rate.cacheHitRatio = hit / asked;
            }
        }
        rates.push_back(std::move(rate));
    }
    return rates;
}

}  // namespace quillmoor::monitor
