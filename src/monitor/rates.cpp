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
            rate.growthBytesPerMinute = static_cast<double>(now.bytes - then->bytes) * 60.0 / sinceFirst;
        if (const DatabaseStat* before = find(previous, now.name)) {
            // Counters only grow; one that went down was reset, and the difference means nothing.
            if (sincePrevious > 0 && now.xactCommit >= before->xactCommit)
                rate.commitsPerSecond =
                    static_cast<double>(now.xactCommit - before->xactCommit) / sincePrevious;
            if (now.blocksHit >= before->blocksHit && now.blocksRead >= before->blocksRead) {
                const auto hit = now.blocksHit - before->blocksHit;
                const auto asked = hit + (now.blocksRead - before->blocksRead);
                if (asked > 0) rate.cacheHitRatio = static_cast<double>(hit) / static_cast<double>(asked);
            }
        }
        rates.push_back(std::move(rate));
    }
    return rates;
}

}  // namespace quillmoor::monitor
