// Rates per database made from the cumulative figures of snapshots.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "monitor/snapshot.hpp"

namespace quillmoor::monitor {

/// What changed in one database between snapshots; nullopt where no honest figure exists.
struct DatabaseRates {
    std::string name;
    /// Growth in bytes per minute (negative when it shrank) from `first` to `current`; nullopt
    /// when either lacks the database's size or no server time passed.
    std::optional<double> growthBytesPerMinute;
    /// Commits per second from `previous` to `current`; nullopt when the database is new, the
    /// counter went down (statistics reset) or no server time passed.
    std::optional<double> commitsPerSecond;
    /// Blocks found in the buffer cache as a fraction (0..1) of blocks asked for, from `previous`
    /// to `current`; nullopt when no block was asked for or a counter went down.
    std::optional<double> cacheHitRatio;
    bool operator==(const DatabaseRates&) const = default;
};

/// One entry per database of `current`, in its order (none when it has no disk figures).
/// `first` is the earliest snapshot with disk figures (the view's opening), `previous` the one
/// before `current` that has them; time is the server's clock (Snapshot::serverEpochSeconds).
std::vector<DatabaseRates> databaseRates(const Snapshot& first, const Snapshot& previous,
                                         const Snapshot& current);

}  // namespace quillmoor::monitor
