// The one statement a fleet row is sampled with, and its row decoded into the monitor's record.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "monitor/snapshot.hpp"
#include "platform/pg/result.hpp"
#include "platform/sys/result.hpp"

namespace quillmoor::fleet {

/// One server's figures at one sample. The shared record carries what the single-server view
/// shows too: version, uptime, standby, connections against the limit, and in `users` one
/// entry for all roles with the active, idle-in-transaction and waiting counts; in `databases`
/// one entry ("") with the whole server's commit and block counters, for the monitor's rates.
struct FleetFigures {
    monitor::Snapshot snapshot;
    std::optional<double> longestQuerySeconds;  ///< the longest running active query; none when none runs
    std::optional<double> oldestXactSeconds;    ///< the oldest open transaction; none when none is open
    /// A standby's replay lag, or a primary's largest standby replay lag; none when it has none.
    std::optional<double> replicationLagSeconds;
    std::int64_t oldestXidAge = 0;  ///< transaction-ID age of the database closest to wrap-around
};

/// The statement as sent, with a server-side time-out of its own that never stays on the
/// connection.
std::string fleetStatement(std::chrono::milliseconds statementTimeout);

/// Decodes the statement's one row; the error says which cell could not be read.
platform::sys::Result<FleetFigures> decodeFleetRow(const platform::pg::QueryResult& result);

}  // namespace quillmoor::fleet
