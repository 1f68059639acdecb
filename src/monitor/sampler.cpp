// Sampling a server: the statements that read it and their rows decoded into a Snapshot.
#include "monitor/sampler.hpp"

#include <algorithm>

#include "monitor/outside_text.hpp"
#include "monitor/prologue.hpp"
#include "monitor/row_reader.hpp"

namespace quillmoor::monitor {
namespace sys = platform::sys;
namespace pg = platform::pg;

namespace {

// The encoding of the connected database, by the server's number for it.
constexpr const char* connectedEncoding = "pg_char_to_encoding(getdatabaseencoding())::int8";

// Kinds of rows in the sessions statement, in its first column.
constexpr std::int64_t headerRow = 0;
constexpr std::int64_t userRow = 1;
constexpr std::int64_t backendRow = 2;

// Kinds of rows in the disk statement.
constexpr std::int64_t databaseRow = 0;
constexpr std::int64_t tableRow = 1;

constexpr int sessionsColumns = 20;
constexpr int diskColumns = 9;

// The pids in their first order, each once: a backend waiting on several locks of one holder
// (or on a lock of several modes) has it named again for each.
std::vector<std::int64_t> distinct(std::vector<std::int64_t> pids) {
    std::vector<std::int64_t> seen;
    for (std::int64_t pid : pids)
        if (std::find(seen.begin(), seen.end(), pid) == seen.end()) seen.push_back(pid);
    return seen;
}

// The server keeps a query's first track_activity_query_size - 1 bytes, cut back to the start of
// a character (at most four bytes long): a text that long reached the limit.
bool cutByServer(std::int64_t octets, std::int64_t trackedBytes) {
    constexpr std::int64_t longestCharacter = 4;
    return trackedBytes > 0 && octets >= trackedBytes - longestCharacter;
}

// The disk sample ends up on the snapshot only when the whole of it decodes.
struct DiskFigures {
    std::vector<DatabaseStat> databases;
    std::vector<TableStat> tables;
};

sys::Result<void> decodeSessions(const pg::QueryResult& result, Snapshot& snapshot) {
    using R = sys::Result<void>;
    if (result.columnCount() != sessionsColumns)
        return R::failure("the sessions sample has " + std::to_string(result.columnCount()) +
                          " columns, not " + std::to_string(sessionsColumns));
    bool header = false;
    // The server's limit on a query's text comes with the server row, which may follow the
    // backends: whether it cut a text is decided after the last row.
    std::int64_t trackedBytes = 0;
    std::vector<std::int64_t> octets;
    for (int row = 0; row < result.rowCount(); ++row) {
        RowReader in(result, row);
        const std::int64_t kind = in.integer(0);
        if (in.error()) return R::failure(*in.error());
        if (kind == headerRow) {
            trackedBytes = in.integer(1);
            snapshot.maxConnections = in.integer(2);
            snapshot.server.uptimeSeconds = in.integer(3);
            snapshot.server.standby = in.integer(4) != 0;
            snapshot.superuserReserved = in.integer(5);
            if (const auto bytes = in.optionalInteger(6)) {
                snapshot.server.databaseBytes = *bytes;
                snapshot.server.databaseBytesSampled = true;
            }
            snapshot.serverEpochSeconds = in.optionalReal(7).value_or(0);
            // Names of roles and databases come as bytes: the shared catalogue holds them in
            // whatever encoding they were made in, which no one records.
            snapshot.server.version = in.bytes(8);
            snapshot.server.database = in.bytes(9);
            snapshot.server.user = in.bytes(10);
            if (const auto totals = in.integerList(16); totals.size() == 5)
                snapshot.totals = ServerTotals{totals[0], totals[1], totals[2], totals[3], totals[4]};
            snapshot.replicationLagSeconds = in.optionalReal(17);
            header = true;
        } else if (kind == userRow) {
            UserStates user;
            user.active = in.count(1);
            user.idle = in.count(2);
            user.idleInTransaction = in.count(3);
            user.waitingOnLock = in.count(4);
            user.other = in.count(5);
            user.user = in.bytes(8);
            snapshot.connectionsUsed = saturatingAdd(snapshot.connectionsUsed, user.total());
            snapshot.users.push_back(std::move(user));
        } else if (kind == backendRow) {
            Backend backend;
            backend.pid = in.integer(1);
            backend.queryShortened = in.optionalInteger(2).value_or(0) != 0;
            octets.push_back(in.optionalInteger(3).value_or(0));
            backend.startedMicros = in.optionalInteger(4);
            backend.userId = in.optionalInteger(5);
            backend.durationSeconds = in.optionalReal(7);
            // A query that began after this statement's own start reads a little below zero.
            if (backend.durationSeconds) backend.durationSeconds = std::max(0.0, *backend.durationSeconds);
            // A session's own texts are in the encoding of the database it is connected to.
            const int written = static_cast<int>(in.optionalInteger(6).value_or(encoding::unknown));
            backend.user = in.bytes(8);
            backend.database = in.bytes(9);
            backend.client = in.outsideText(10, written);
            backend.application = in.outsideText(11, written);
            backend.state = in.text(12);
            backend.waitEventType = in.text(13);
            backend.waitEvent = in.text(14);
            backend.query = in.outsideText(15, written);
            backend.blockedBy = distinct(in.integerList(16));
            backend.backendType = in.text(17);
            backend.clientPort = in.optionalInteger(18);
            backend.leaderPid = in.optionalInteger(19);
            snapshot.backends.push_back(std::move(backend));
        } else {
            return R::failure("row " + std::to_string(row + 1) + ": unknown kind " + std::to_string(kind));
        }
        if (in.error()) return R::failure(*in.error());
    }
    if (!header) return R::failure("the sessions sample has no server row");
    for (std::size_t i = 0; i < snapshot.backends.size(); ++i)
        snapshot.backends[i].queryCutByServer = cutByServer(octets[i], trackedBytes);

    std::sort(snapshot.users.begin(), snapshot.users.end(), [](const UserStates& a, const UserStates& b) {
        if (a.total() != b.total()) return a.total() > b.total();
        return a.user < b.user;
    });
    std::sort(snapshot.backends.begin(), snapshot.backends.end(), [](const Backend& a, const Backend& b) {
        if (a.durationSeconds.has_value() != b.durationSeconds.has_value())
            return a.durationSeconds.has_value();
        if (a.durationSeconds && *a.durationSeconds != *b.durationSeconds)
            return *a.durationSeconds > *b.durationSeconds;
        return a.pid < b.pid;
    });
    return R::success();
}

sys::Result<DiskFigures> decodeDisk(const pg::QueryResult& result) {
    using R = sys::Result<DiskFigures>;
    if (result.columnCount() != diskColumns)
        return R::failure("the disk sample has " + std::to_string(result.columnCount()) + " columns, not " +
                          std::to_string(diskColumns));
    DiskFigures figures;
    for (int row = 0; row < result.rowCount(); ++row) {
        RowReader in(result, row);
        const std::int64_t kind = in.integer(0);
        if (in.error()) return R::failure(*in.error());
        if (kind == databaseRow) {
            DatabaseStat db;
            db.name = in.outsideText(1, static_cast<int>(in.optionalInteger(6).value_or(encoding::unknown)));
            const auto bytes = in.optionalInteger(2);
            db.sizeVisible = bytes.has_value();
            db.bytes = bytes.value_or(0);
            // A database without statistics yet has no counters; they start at zero.
            db.xactCommit = in.optionalInteger(3).value_or(0);
            db.blocksHit = in.optionalInteger(4).value_or(0);
            db.blocksRead = in.optionalInteger(5).value_or(0);
            db.xactRollback = in.optionalInteger(7).value_or(0);
            db.tempBytes = in.optionalInteger(8).value_or(0);
            figures.databases.push_back(std::move(db));
        } else if (kind == tableRow) {
            TableStat table;
            table.name =
                in.outsideText(1, static_cast<int>(in.optionalInteger(6).value_or(encoding::unknown)));
            // A table dropped while it was measured has no sizes; it is counted as empty.
            table.totalBytes = in.optionalInteger(2).value_or(0);
            table.heapBytes = in.optionalInteger(3).value_or(0);
            table.indexBytes = in.optionalInteger(4).value_or(0);
            table.estimatedRows = std::max<std::int64_t>(-1, in.optionalInteger(5).value_or(-1));
            figures.tables.push_back(std::move(table));
        } else {
            return R::failure("row " + std::to_string(row + 1) + ": unknown kind " + std::to_string(kind));
        }
        if (in.error()) return R::failure(*in.error());
    }
    std::stable_sort(figures.databases.begin(), figures.databases.end(),
                     [](const DatabaseStat& a, const DatabaseStat& b) { return a.bytes > b.bytes; });
    std::stable_sort(figures.tables.begin(), figures.tables.end(),
                     [](const TableStat& a, const TableStat& b) { return a.totalBytes > b.totalBytes; });
    return R::success(std::move(figures));
}

}  // namespace

std::string sessionsStatement(const SampleOptions& options, const ServerFeatures& server) {
    // A parallel group's leader is named from 13 on; the leader itself reads as none, whichever
    // way its version shows it.
    const std::string leader = server.leaderPid ? "nullif(leader_pid, pid)" : "NULL::int4";
    const std::string limit = std::to_string(std::max<std::size_t>(1, options.queryTextLimit));
    // The connected database's size walks its files (most of a millisecond even when small), so
    // it is read only when asked for, on a slower pace than the sessions.
    const std::string size = options.withDatabaseSize ? "pg_database_size(current_database())" : "NULL::int8";
    // Columns: kind, six integers, one float, ten texts, two integers.
    //
    // The activity function is read directly (the view's joins cost more than they give) and
    // once: for each backend it searches the process array, so a call costs the square of the
    // number of sessions (about 20 ms at 5,000). Its rows are kept for every use below, without
    // the query text of idle sessions, which only an idle blocker shows (fetched for it alone).
    //
    // What max_connections limits is client backends: workers, autovacuum and the server's own
    // processes have slots of their own. Sessions of other roles whose type this role may not
    // see are counted with them; a hidden row without a user is not a client's session.
    // Sessions still logging in have no user yet but hold a slot all the same.
    //
    // pg_blocking_pids is costly, so it runs only for those waiting on a lock; every pid it names
    // gets a row, whatever its state, so that a blocker can always be selected. Every process that
    // is not a client's gets one too (workers, WAL senders, the server's own): a blocker or a busy
    // process is then always a row. Their age is that of their current query, and none for the
    // server's own processes, which run no queries: the time since they started would only put
    // them above every session.
    // The whole server's counters, for rates at every refresh (the disk figures, per database,
    // come far less often). A sum may pass what an int8 holds: it is held at the largest.
    auto total = [](const char* column) {
        return std::string("least(coalesce(sum(") + column + "), 0), 9223372036854775807)::int8";
    };
    const std::string serverTotals = "(SELECT concat_ws(',', " + total("xact_commit") + ", " +
                                     total("xact_rollback") + ", " + total("blks_hit") + ", " +
                                     total("blks_read") + ", " + total("temp_bytes") +
                                     ") FROM pg_stat_database)";
    // How far behind replication is: on a standby, the age of the last transaction it replayed;
    // on a primary, its slowest standby's replay lag (the function, not the view: much cheaper).
    const std::string worstReplayLag =
        "CASE WHEN pg_is_in_recovery() THEN extract(epoch FROM now() - pg_last_xact_replay_timestamp())"
        "::float8::text ELSE (SELECT max(extract(epoch FROM replay_lag))::float8::text "
        "FROM pg_stat_get_wal_senders()) END";
    return prologue(options.statementTimeout) +
           "WITH a AS MATERIALIZED ("
           "SELECT pid, usesysid, datid, client_addr, client_hostname, client_port, application_name, "
           "state, wait_event_type, wait_event, query_start, xact_start, state_change, backend_start, "
           "backend_type = 'client backend' OR backend_type IS NULL AND usesysid IS NOT NULL AS client, "
           "backend_type, " +
           leader +
           " AS leader_pid, "
           "CASE WHEN state IS DISTINCT FROM 'idle' OR backend_type IS DISTINCT FROM 'client backend' "
           "THEN query END AS query FROM "
           "pg_stat_get_activity(NULL)), "
           "w AS MATERIALIZED (SELECT pid, pg_blocking_pids(pid) AS by FROM a WHERE wait_event_type = "
           "'Lock'), "
           "b AS (SELECT DISTINCT unnest(by) AS pid FROM w) "
           "SELECT 0, pg_size_bytes(current_setting('track_activity_query_size')), "
           "current_setting('max_connections')::int8, "
           "extract(epoch FROM now() - pg_postmaster_start_time())::int8, "
           "pg_is_in_recovery()::int::int8, current_setting('superuser_reserved_connections')::int8, " +
           size + ", extract(epoch FROM now())::float8, " + asBytes("current_setting('server_version')") +
           ", " + asBytes("current_database()") + ", " + asBytes("current_user") +
           ", NULL::bytea, NULL::text, NULL::text, NULL::text, NULL::bytea, " + serverTotals + ", " +
           worstReplayLag +
           ", NULL::int8, NULL::int8 "
           "UNION ALL "
           "SELECT 1, count(*) FILTER (WHERE wait_event_type IS DISTINCT FROM 'Lock' AND state = 'active'), "
           "count(*) FILTER (WHERE wait_event_type IS DISTINCT FROM 'Lock' AND state = 'idle'), "
           "count(*) FILTER (WHERE wait_event_type IS DISTINCT FROM 'Lock' "
           "AND state LIKE 'idle in transaction%'), "
           "count(*) FILTER (WHERE wait_event_type = 'Lock'), "
           "count(*) FILTER (WHERE wait_event_type IS DISTINCT FROM 'Lock' AND (state IS NULL "
           "OR state NOT IN ('active', 'idle') AND state NOT LIKE 'idle in transaction%')), "
           "NULL, NULL, " +
           asBytes("pg_get_userbyid(usesysid)") +
           ", NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
           "NULL, NULL, NULL "
           "FROM a WHERE client GROUP BY usesysid "
           "UNION ALL "
           "SELECT 2, a.pid, (length(q.text) > " +
           limit +
           ")::int::int8, octet_length(q.text)::int8, "
           "(extract(epoch FROM backend_start) * 1000000)::int8, usesysid::int8, d.encoding::int8, "
           "extract(epoch FROM now() - CASE WHEN NOT client THEN query_start "
           "ELSE coalesce(CASE WHEN state LIKE 'idle in transaction%' "
           "THEN coalesce(xact_start, state_change) WHEN state = 'idle' THEN state_change "
           "ELSE query_start END, backend_start) END)::float8, "
           // Texts that other sessions wrote, in their databases' encodings, come as bytes.
           + asBytes("pg_get_userbyid(usesysid)") + ", " + asBytes("d.datname") + ", " +
           asBytes("coalesce(client_hostname, host(client_addr))") + ", " + asBytes("application_name") +
           ", state, wait_event_type, wait_event, " + asBytes("left(q.text, " + limit + ")") +
           ", "
           "array_to_string(w.by, ','), "
           "CASE WHEN NOT client THEN coalesce(backend_type, 'not visible') END, "
           "client_port::int8, leader_pid::int8 "
           "FROM a LEFT JOIN pg_database d ON d.oid = a.datid LEFT JOIN w ON w.pid = a.pid "
           "CROSS JOIN LATERAL (SELECT CASE WHEN a.query IS NULL AND a.state = 'idle' AND client "
           "THEN (SELECT i.query FROM pg_stat_get_activity(a.pid) i) ELSE a.query END AS text) q "
           "WHERE a.pid <> pg_backend_pid() AND (NOT client OR state IS DISTINCT FROM 'idle' "
           "OR a.pid IN (SELECT pid FROM b))";
}

std::string diskStatement(const SampleOptions& options, const ServerFeatures&) {
    const std::string tables = std::to_string(options.tableLimit);
    const std::string candidates = std::to_string(3 * options.tableLimit);
    // A database's size needs the right to connect to it (or to read all statistics); without
    // it the size is left out rather than failing the whole statement.
    return prologue(options.statementTimeout) + "SELECT 0, " + asBytes("d.datname") +
           ", CASE WHEN has_database_privilege(d.oid, 'CONNECT') "
           "OR pg_has_role('pg_read_all_stats', 'USAGE') THEN pg_database_size(d.oid) END, "
           "s.xact_commit, s.blks_hit, s.blks_read, " +
           connectedEncoding +
           ", s.xact_rollback, s.temp_bytes "
           "FROM pg_database d LEFT JOIN pg_stat_database s ON s.datid = d.oid "
           "UNION ALL "
           "SELECT 1, " +
           asBytes("m.nspname::text || '.' || m.relname::text") +
           ", m.total, pg_relation_size(m.oid), "
           "pg_indexes_size(m.oid), m.reltuples::int8, " +
           connectedEncoding +
           ", NULL::int8, NULL::int8 "
           "FROM (SELECT t.oid, t.nspname, t.relname, t.reltuples, pg_total_relation_size(t.oid) AS total "
           // Measuring a table reads its files and locks it: with thousands of tables that takes
           // seconds. The catalogue's page counts (heap and TOAST, as of the last VACUUM or
           // ANALYZE) pick a few times as many candidates as are shown, and only those are measured.
           "FROM (SELECT c.oid, n.nspname, c.relname, c.reltuples "
           "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
           "LEFT JOIN pg_class tc ON tc.oid = c.reltoastrelid "
           "WHERE c.relkind IN ('r', 'm') AND n.nspname NOT IN ('pg_catalog', 'information_schema') "
           "AND n.nspname NOT LIKE 'pg_toast%' AND n.nspname NOT LIKE 'pg_temp%' "
           "ORDER BY c.relpages::int8 + coalesce(tc.relpages, 0) DESC LIMIT " +
           candidates +
           ") t "
           // Measuring a table takes a share lock on it, which would wait for as long as another
           // session holds or awaits an exclusive one (VACUUM FULL, ALTER TABLE, TRUNCATE): such
           // tables are left out of this sample rather than stalling it until its time-out.
           "WHERE NOT EXISTS (SELECT FROM pg_locks l WHERE l.locktype = 'relation' "
           "AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
           "AND l.relation = t.oid AND l.mode = 'AccessExclusiveLock') "
           "ORDER BY total DESC NULLS LAST LIMIT " +
           tables + ") m";
}

bool databaseSizeDue(std::optional<std::chrono::steady_clock::time_point> lastRead,
                     std::chrono::steady_clock::time_point now) {
    return !lastRead || now - *lastRead >= databaseSizeEvery;
}

sys::Result<Snapshot> sampleSessions(const VersionedExec& exec, const SampleOptions& options) {
    using R = sys::Result<Snapshot>;
    Snapshot snapshot;
    const auto started = std::chrono::steady_clock::now();

    // The version is known once the connection is; a server too old for the statements is
    // sent a statement that cannot fail instead, so that its log shows no errors of ours. Its
    // refusal is not one a retry mends: what it answers cannot be read as the view needs.
    std::optional<std::string> unsupported;
    int versionNum = 0;
    auto sessions = exec([&](int version) {
        versionNum = version;
        unsupported = unsupportedReason(version);
        return unsupported ? std::string("SELECT NULL") : sessionsStatement(options, featuresOf(version));
    });
    if (unsupported) return R::failure(sys::ErrorKind::Decoding, *unsupported);
    if (!sessions) return R::failure(sessions.fault());
    auto decoded = decodeSessions(sessions.value(), snapshot);
    if (!decoded) return R::failure(sys::ErrorKind::Decoding, decoded.error());
    snapshot.server.versionNum = versionNum;

    snapshot.tookFor =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    snapshot.takenAt = std::chrono::system_clock::now();
    return R::success(std::move(snapshot));
}

sys::Result<bool> sampleDisk(const VersionedExec& exec, const SampleOptions& options, Snapshot& snapshot) {
    using R = sys::Result<bool>;
    const auto started = std::chrono::steady_clock::now();
    std::optional<std::string> unsupported;
    auto disk = exec([&](int version) {
        unsupported = unsupportedReason(version);
        return unsupported ? std::string("SELECT NULL") : diskStatement(options, featuresOf(version));
    });
    if (unsupported) return R::failure(sys::ErrorKind::Decoding, *unsupported);
    if (!disk) return R::failure(disk.fault());
    auto figures = decodeDisk(disk.value());
    if (!figures) return R::failure(sys::ErrorKind::Decoding, figures.error());
    for (const DatabaseStat& db : figures.value().databases) {
        if (db.name == snapshot.server.database && db.sizeVisible) {
            snapshot.server.databaseBytes = db.bytes;
            snapshot.server.databaseBytesSampled = true;
        }
    }
    snapshot.databases = std::move(figures.value().databases);
    snapshot.tables = std::move(figures.value().tables);
    snapshot.tookFor +=
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    snapshot.takenAt = std::chrono::system_clock::now();
    return R::success(true);
}

sys::Result<Snapshot> takeSnapshot(const VersionedExec& exec, bool withDisk, const SampleOptions& options) {
    // With the disk figures the size comes from them.
    SampleOptions sessionsOptions = options;
    if (withDisk) sessionsOptions.withDatabaseSize = false;
    auto snapshot = sampleSessions(exec, sessionsOptions);
    if (!snapshot || !withDisk) return snapshot;
    auto disk = sampleDisk(exec, options, snapshot.value());
    if (!disk) return sys::Result<Snapshot>::failure(disk.fault());
    return snapshot;
}

sys::Result<Snapshot> takeSnapshot(const Exec& exec, bool withDisk, const SampleOptions& options) {
    // A plain executor cannot tell which version it reached: it is sent the texts every supported
    // version runs, without what newer servers add (a parallel worker's leader).
    auto snapshot = takeSnapshot(VersionedExec([&exec](const StatementFor& statement) {
                                     return exec(statement(kOldestSupportedVersion));
                                 }),
                                 withDisk, options);
    if (snapshot) snapshot.value().server.versionNum = 0;
    return snapshot;
}

}  // namespace quillmoor::monitor
