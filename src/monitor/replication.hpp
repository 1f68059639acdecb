// Replication as either end sees it: a primary's standbys and slots, a standby's positions.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "monitor/sampler.hpp"
#include "platform/sys/result.hpp"

namespace quillmoor::monitor {

/// One WAL sender of a primary and the standby (or client) behind it.
struct WalSender {
    std::int64_t pid = 0;
    std::string application, client, state, syncState;
    std::optional<std::int64_t> sentLagBytes, writeLagBytes, flushLagBytes, replayLagBytes;
    std::optional<double> writeLagSeconds, flushLagSeconds, replayLagSeconds;
    bool operator==(const WalSender&) const = default;
};

/// One replication slot.
struct ReplicationSlot {
    std::string name, type;  ///< type: "physical" or "logical"
    std::string database;    ///< logical slots only
    bool active = false;
    std::optional<std::int64_t> retainedBytes;  ///< WAL kept for it
    std::string walStatus;                      ///< from 13 on; empty before
    std::optional<std::int64_t> xminAge;        ///< age of its xmin or catalog_xmin, the older
    bool operator==(const ReplicationSlot&) const = default;
};

/// What a standby knows of its own progress.
struct StandbyPosition {
    std::optional<std::int64_t> replayLagBytes;  ///< received but not yet replayed
    std::optional<double> lastReplayAgeSeconds;  ///< since the last replayed transaction's commit
    std::string lastReplayTime;                  ///< that commit's time, as the server writes it
    bool receiving = false;                      ///< a WAL receiver is streaming
    bool operator==(const StandbyPosition&) const = default;
};

/// One reading.
struct ReplicationSample {
    bool standby = false;
    std::vector<WalSender> senders;  ///< on a primary (a cascading standby has them too)
    std::vector<ReplicationSlot> slots;
    std::optional<StandbyPosition> position;  ///< on a standby
    /// The largest lag worth a headline: a primary's largest replay lag among its standbys in
    /// seconds, or a standby's own replay age; none when there is nothing to lag.
    std::optional<double> headlineLagSeconds() const;
    bool operator==(const ReplicationSample&) const = default;
};

/// The statement for a server of this version (wal_status exists from 13 on).
std::string replicationStatement(int serverVersionNum, std::chrono::milliseconds timeout);

/// Reads it.
platform::sys::Result<ReplicationSample> sampleReplication(const Exec& exec, int serverVersionNum,
                                                           std::chrono::milliseconds timeout);

}  // namespace quillmoor::monitor
