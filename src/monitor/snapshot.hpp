// What one sample of a server holds: the records the live view draws from.
#pragma once

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillmoor::monitor {

struct TabFigures;
struct UsageReading;

/// a + b, held at the largest or smallest value instead of wrapping: counts come from the server,
/// which may send anything.
constexpr std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

/// Facts about the server and the connected database.
struct ServerInfo {
    std::string version;                ///< e.g. "15.10"
    std::int64_t uptimeSeconds = 0;     ///< since the postmaster started
    bool standby = false;               ///< true when the server is in recovery
    std::int64_t databaseBytes = 0;     ///< size of the connected database
    bool databaseBytesSampled = false;  ///< databaseBytes was read with this snapshot
    std::string database;               ///< the connected database's name
    std::string user;                   ///< the role the view is connected as
    int versionNum = 0;                 ///< server_version_num, as the connection reported it
    bool operator==(const ServerInfo&) const = default;
};

/// Sessions of one user over the whole server, split by state.
struct UserStates {
    std::string user;
    std::int64_t active = 0;
    std::int64_t idle = 0;
    std::int64_t idleInTransaction = 0;  ///< both "idle in transaction" states
    std::int64_t waitingOnLock = 0;      ///< counted here instead of under its state
    std::int64_t other = 0;              ///< fastpath, disabled, or state not visible
    std::int64_t total() const {
        return saturatingAdd(
            saturatingAdd(saturatingAdd(saturatingAdd(active, idle), idleInTransaction), waitingOnLock),
            other);
    }
    bool operator==(const UserStates&) const = default;
};

/// One process of the server: a client backend that is not idle, an idle one that another waits
/// for, or any process that is not a client's (workers, WAL senders, the server's own).
struct Backend {
    std::int64_t pid = 0;
    /// When the backend started, in microseconds since 1970 as the server computes it; with the
    /// pid it tells this backend from a later one given the same pid. nullopt when hidden.
    std::optional<std::int64_t> startedMicros;
    std::optional<std::int64_t> userId;  ///< the role's oid; nullopt for a backend without a user
    std::string user;
    std::string database;
    std::string client;  ///< client address or host name; empty for a local socket, or when not shown
    /// The client's TCP port; -1 for a Unix socket; nullopt when the server shows none (a process
    /// without a client, or a session this role may not see).
    std::optional<std::int64_t> clientPort;
    std::string application;
    std::string state;          ///< as the server reports it; empty when not visible
    std::string waitEventType;  ///< empty when not waiting
    std::string waitEvent;
    /// Seconds since the query began; for "idle in transaction" since the transaction began (or,
    /// when it aborted, since it went idle); for "idle" since it went idle; for a backend that
    /// never ran a query since it started. nullopt when the server does not show it.
    std::optional<double> durationSeconds;
    std::vector<std::int64_t> blockedBy;  ///< distinct pids holding the locks this one waits for
    std::string query;                    ///< raw text as the server sent it (not yet made safe)
    bool queryShortened = false;          ///< the server holds more text than the sample took
    bool queryCutByServer = false;        ///< the text reached the server's own limit and was cut there
    std::string backendType;              ///< empty for a client backend, else e.g. "autovacuum worker"
    /// The process leading this one's parallel group (a parallel worker's leader); nullopt for a
    /// leader, for a process in no group, and on servers that do not say (before 13).
    std::optional<std::int64_t> leaderPid;
    bool operator==(const Backend&) const = default;
};

/// Whether the backend is a client's session, the kind max_connections limits (hidden sessions
/// with a user included); every other process names its type.
inline bool isClientBackend(const Backend& b) { return b.backendType.empty(); }

/// One database of the server, with the cumulative counters that rates are made from.
struct DatabaseStat {
    std::string name;
    std::int64_t bytes = 0;
    std::int64_t xactCommit = 0;
    std::int64_t blocksHit = 0;
    std::int64_t blocksRead = 0;
    bool sizeVisible = true;  ///< false when the role may not read this database's size (`bytes` is 0)
    std::int64_t xactRollback = 0;
    std::int64_t tempBytes = 0;  ///< written to temporary files (sorts, hashes that spilled)
    bool operator==(const DatabaseStat&) const = default;
};

/// One table of the connected database.
struct TableStat {
    std::string name;  ///< schema-qualified
    std::int64_t totalBytes = 0;
    std::int64_t heapBytes = 0;
    std::int64_t indexBytes = 0;
    std::int64_t estimatedRows = 0;  ///< -1 when the table has never been analysed
    bool operator==(const TableStat&) const = default;
};

/// The whole server's cumulative counters, over every database: what its rates are made from.
struct ServerTotals {
    std::int64_t commits = 0;
    std::int64_t rollbacks = 0;
    std::int64_t blocksHit = 0;
    std::int64_t blocksRead = 0;
    std::int64_t tempBytes = 0;
    bool operator==(const ServerTotals&) const = default;
};

/// One sample of the server.
struct Snapshot {
    std::chrono::system_clock::time_point takenAt{};  ///< local clock, when the sample finished
    std::chrono::microseconds tookFor{0};             ///< round trip of the sampling statements
    double serverEpochSeconds = 0;                    ///< the server's clock; rates are made from it

    ServerInfo server;
    /// Client backends, the sessions max_connections limits: the sum of the users' totals.
    std::int64_t connectionsUsed = 0;
    std::int64_t maxConnections = 0;
    std::int64_t superuserReserved = 0;  ///< of maxConnections, the slots only superusers may take
    std::vector<UserStates> users;       ///< largest total first
    std::vector<Backend> backends;       ///< see Backend; every database, longest duration first
    /// Read with every sample; none from a sample that did not carry them.
    std::optional<ServerTotals> totals;
    /// A standby's age of its last replayed transaction, or a primary's slowest standby's replay
    /// lag; none without standbys, or where the role may not see them.
    std::optional<double> replicationLagSeconds;

    /// Filled only when the disk figures were sampled with this snapshot.
    std::optional<std::vector<DatabaseStat>> databases;  ///< largest first
    std::optional<std::vector<TableStat>> tables;        ///< largest total first, at most 20
    /// Set when the disk figures were asked for with this snapshot but could not be had (a
    /// time-out, a refusal): why, ready to be shown. The rest of the snapshot stands.
    std::optional<std::string> diskGivenUp;

    /// The other tabs' figures, read with this snapshot while their tab showed; none otherwise.
    std::shared_ptr<const TabFigures> tabs;
    /// The backends' CPU, memory and I/O counters, when the server runs on this machine and its
    /// processes can be read; none otherwise.
    std::shared_ptr<const UsageReading> usage;
};

}  // namespace quillmoor::monitor
