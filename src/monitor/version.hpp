// Which servers the live view can watch, and what each version offers its statements.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pg/result.hpp"
#include "platform/sys/result.hpp"

namespace quillmoor::monitor {

/// The oldest server_version_num the statements are written for.
constexpr int kOldestSupportedVersion = 120000;
/// The newest version the statements know of; what a server of unknown version is taken to be.
constexpr int kNewestKnownVersion = 180000;

/// The text of a statement for a server of that version (server_version_num).
using StatementFor = std::function<std::string(int serverVersion)>;

/// Runs one statement on a connection, its text chosen for the version of the server that
/// connection reached (read once per connection, not per statement).
using VersionedExec = std::function<platform::sys::Result<platform::pg::QueryResult>(const StatementFor&)>;

/// What a server of one version has that an older one lacks. Statements pick their columns
/// and views by these, never by comparing numbers of their own.
struct ServerFeatures {
    bool leaderPid = false;           ///< pg_stat_activity.leader_pid (13)
    bool queryId = false;             ///< pg_stat_activity.query_id (14)
    bool progressAnalyze = false;     ///< pg_stat_progress_analyze (13)
    bool progressBasebackup = false;  ///< pg_stat_progress_basebackup (13)
    bool progressCopy = false;        ///< pg_stat_progress_copy (14)
    bool lockWaitStart = false;       ///< pg_locks.waitstart (14)
    bool slotWalStatus = false;       ///< pg_replication_slots.wal_status (13)
    bool statementsExecTime = false;  ///< pg_stat_statements.total_exec_time, not total_time (13)
    bool statementsTopLevel = false;  ///< pg_stat_statements.toplevel (14)
    bool statIo = false;              ///< pg_stat_io (16)
    bool statCheckpointer = false;    ///< pg_stat_checkpointer, the figures leaving pg_stat_bgwriter (17)
    bool operator==(const ServerFeatures&) const = default;
};

/// The features of a server of that version.
ServerFeatures featuresOf(int serverVersion);

/// The version as people write it: 150010 is "15.10", 90624 is "9.6.24".
std::string versionText(int serverVersion);

/// Why a server of that version cannot be watched, or nothing when it can (0, unknown, can).
std::optional<std::string> unsupportedReason(int serverVersion);

}  // namespace quillmoor::monitor
