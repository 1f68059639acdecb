// Sampling a server: the statements that read it and their rows decoded into a Snapshot.
#include "monitor/sampler.hpp"

#include <algorithm>

#include "monitor/prologue.hpp"
#include "monitor/row_reader.hpp"

namespace quillmoor::monitor {
namespace sys = platform::sys;
namespace pg = platform::pg;

namespace {

// Kinds of rows in the sessions statement, in its first column.
constexpr std::int64_t headerRow = 0;
constexpr std::int64_t userRow = 1;
constexpr std::int64_t backendRow = 2;

// Kinds of rows in the disk statement.
constexpr std::int64_t databaseRow = 0;
constexpr std::int64_t tableRow = 1;

constexpr int sessionsColumns = 17;
constexpr int diskColumns = 7;

// The disk sample ends up on the snapshot only when the whole of it decodes.
struct DiskFigures {
    std::vector<DatabaseStat> databases;
    std::vector<TableStat> tables;
};

sys::Result<void> decodeSessions(const pg::QueryResult& result, Snapshot& snapshot) {
    using R = sys::Result<void>;
    if (result.columnCount() != sessionsColumns)
        return R::failure("the sessions sample has " + std::to_string(result.columnCount()) + " columns, not " +
                          std::to_string(sessionsColumns));
    bool header = false;
    for (int row = 0; row < result.rowCount(); ++row) {
        RowReader in(result, row);
        const std::int64_t kind = in.integer(0);
        if (in.error()) return R::failure(*in.error());
        if (kind == headerRow) {
            snapshot.connectionsUsed = in.optionalInteger(1).value_or(0);  // NULL: no database at all
            snapshot.maxConnections = in.integer(2);
            snapshot.server.uptimeSeconds = in.integer(3);
            snapshot.server.standby = in.integer(4) != 0;
            snapshot.serverEpochSeconds = in.optionalReal(7).value_or(0);
            snapshot.server.version = in.text(8);
            snapshot.server.database = in.text(9);
            snapshot.server.user = in.text(10);
            header = true;
        } else if (kind == userRow) {
            UserStates user;
            user.active = in.integer(1);
            user.idle = in.integer(2);
            user.idleInTransaction = in.integer(3);
            user.waitingOnLock = in.integer(4);
            user.other = in.integer(5);
            user.user = in.text(8);
            snapshot.users.push_back(std::move(user));
        } else if (kind == backendRow) {
            Backend backend;
            backend.pid = in.integer(1);
            backend.queryTruncated = in.optionalInteger(2).value_or(0) != 0;
            backend.durationSeconds = in.optionalReal(7);
            backend.user = in.text(8);
            backend.database = in.text(9);
            backend.client = in.text(10);
            backend.application = in.text(11);
            backend.state = in.text(12);
            backend.waitEventType = in.text(13);
            backend.waitEvent = in.text(14);
            backend.query = in.text(15);
            backend.blockedBy = in.integerList(16);
            snapshot.backends.push_back(std::move(backend));
        } else {
            return R::failure("row " + std::to_string(row + 1) + ": unknown kind " + std::to_string(kind));
        }
        if (in.error()) return R::failure(*in.error());
    }
    if (!header) return R::failure("the sessions sample has no server row");

    std::sort(snapshot.users.begin(), snapshot.users.end(), [](const UserStates& a, const UserStates& b) {
        if (a.total() != b.total()) return a.total() > b.total();
        return a.user < b.user;
    });
    std::sort(snapshot.backends.begin(), snapshot.backends.end(), [](const Backend& a, const Backend& b) {
        if (a.durationSeconds.has_value() != b.durationSeconds.has_value()) return a.durationSeconds.has_value();
        if (a.durationSeconds && *a.durationSeconds != *b.durationSeconds) return *a.durationSeconds > *b.durationSeconds;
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
            db.name = in.text(1);
            const auto bytes = in.optionalInteger(2);
            db.sizeVisible = bytes.has_value();
            db.bytes = bytes.value_or(0);
            // A database without statistics yet has no counters; they start at zero.
            db.xactCommit = in.optionalInteger(3).value_or(0);
            db.blocksHit = in.optionalInteger(4).value_or(0);
            db.blocksRead = in.optionalInteger(5).value_or(0);
            figures.databases.push_back(std::move(db));
        } else if (kind == tableRow) {
            TableStat table;
            table.name = in.text(1);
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

std::string sessionsStatement(const SampleOptions& options) {
    const std::string limit = std::to_string(std::max<std::size_t>(1, options.queryTextLimit));
    // The connected database's size walks its files (most of a millisecond even when small),
    // so it comes with the disk figures only.
    // Columns: kind, six integers, one float, nine texts. Client backends only, and sessions of
    // other roles whose type the role may not see; background workers and sessions without a
    // user stay out. The activity function is read directly (the view's joins cost more than
    // they give) and once: for each backend it searches the process array, so a call costs the
    // square of the number of sessions (about 20 ms at 5,000). Its rows are kept for the two
    // uses, without the query text of idle sessions, which nothing shows. pg_blocking_pids is
    // costly, so it runs only for those waiting on a lock.
    return prologue(options.statementTimeout) +
           "WITH a AS MATERIALIZED ("
           "SELECT pid, usesysid, datid, client_addr, client_hostname, application_name, state, "
           "wait_event_type, wait_event, query_start, xact_start, "
           "CASE WHEN state IS DISTINCT FROM 'idle' THEN query END AS query FROM pg_stat_get_activity(NULL) "
           "WHERE usesysid IS NOT NULL AND (backend_type = 'client backend' OR backend_type IS NULL)) "
           "SELECT 0, (SELECT sum(numbackends) FROM pg_stat_database)::int8, "
           "current_setting('max_connections')::int8, "
           "extract(epoch FROM now() - pg_postmaster_start_time())::int8, "
           "pg_is_in_recovery()::int::int8, NULL::int8, NULL::int8, "
           "extract(epoch FROM now())::float8, current_setting('server_version'), "
           "current_database()::text, current_user::text, NULL::text, NULL::text, NULL::text, "
           "NULL::text, NULL::text, NULL::text "
           "UNION ALL "
           "SELECT 1, count(*) FILTER (WHERE wait_event_type IS DISTINCT FROM 'Lock' AND state = 'active'), "
           "count(*) FILTER (WHERE wait_event_type IS DISTINCT FROM 'Lock' AND state = 'idle'), "
           "count(*) FILTER (WHERE wait_event_type IS DISTINCT FROM 'Lock' "
           "AND state LIKE 'idle in transaction%'), "
           "count(*) FILTER (WHERE wait_event_type = 'Lock'), "
           "count(*) FILTER (WHERE wait_event_type IS DISTINCT FROM 'Lock' AND (state IS NULL "
           "OR state NOT IN ('active', 'idle') AND state NOT LIKE 'idle in transaction%')), "
           "NULL, NULL, pg_get_userbyid(usesysid)::text, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL "
           "FROM a GROUP BY usesysid "
           "UNION ALL "
           "SELECT 2, pid, (length(query) > " + limit + ")::int::int8, NULL, NULL, NULL, NULL, "
           "extract(epoch FROM now() - CASE WHEN state LIKE 'idle in transaction%' THEN xact_start "
           "ELSE query_start END)::float8, "
           "pg_get_userbyid(usesysid)::text, d.datname::text, "
           "coalesce(client_hostname, host(client_addr)), "
           "application_name, state, wait_event_type, wait_event, left(query, " + limit + "), "
           "CASE WHEN wait_event_type = 'Lock' THEN array_to_string(pg_blocking_pids(pid), ',') END "
           "FROM a LEFT JOIN pg_database d ON d.oid = a.datid "
           "WHERE state IS DISTINCT FROM 'idle' AND pid <> pg_backend_pid()";
}

std::string diskStatement(const SampleOptions& options) {
    const std::string tables = std::to_string(options.tableLimit);
    // A database's size needs the right to connect to it (or to read all statistics); without
    // it the size is left out rather than failing the whole statement. Sizes of the largest
    // tables are taken only for those few; the others give just their total.
    return prologue(options.statementTimeout) +
           "SELECT 0, d.datname::text, CASE WHEN has_database_privilege(d.oid, 'CONNECT') "
           "OR pg_has_role('pg_read_all_stats', 'USAGE') THEN pg_database_size(d.oid) END, "
           "s.xact_commit, s.blks_hit, s.blks_read, NULL::int8 "
           "FROM pg_database d LEFT JOIN pg_stat_database s ON s.datid = d.oid "
           "UNION ALL "
           "SELECT 1, t.nspname::text || '.' || t.relname::text, t.total, pg_relation_size(t.oid), "
           "pg_indexes_size(t.oid), t.reltuples::int8, NULL "
           "FROM (SELECT c.oid, n.nspname, c.relname, c.reltuples, pg_total_relation_size(c.oid) AS total "
           "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
           "WHERE c.relkind IN ('r', 'm') AND n.nspname NOT IN ('pg_catalog', 'information_schema') "
           "AND n.nspname NOT LIKE 'pg_toast%' AND n.nspname NOT LIKE 'pg_temp%' "
           // Measuring a table takes a share lock on it, which would wait for as long as another
           // session holds or awaits an exclusive one (VACUUM FULL, ALTER TABLE, TRUNCATE): such
           // tables are left out of this sample rather than stalling it until its time-out.
           "AND NOT EXISTS (SELECT FROM pg_locks l WHERE l.locktype = 'relation' "
           "AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
           "AND l.relation = c.oid AND l.mode = 'AccessExclusiveLock') "
           "ORDER BY total DESC NULLS LAST LIMIT " + tables + ") t";
}

sys::Result<Snapshot> takeSnapshot(const Exec& exec, bool withDisk, const SampleOptions& options) {
    using R = sys::Result<Snapshot>;
    Snapshot snapshot;
    const auto started = std::chrono::steady_clock::now();

    auto sessions = exec(sessionsStatement(options));
    if (!sessions) return R::failure(sessions.fault());
    auto decoded = decodeSessions(sessions.value(), snapshot);
    if (!decoded) return R::failure(sys::ErrorKind::Decoding, decoded.error());

    if (withDisk) {
        auto disk = exec(diskStatement(options));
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
    }

    snapshot.tookFor = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    snapshot.takenAt = std::chrono::system_clock::now();
    return R::success(std::move(snapshot));
}

}  // namespace quillmoor::monitor
