// Sampling a server: the statements that read it and their rows decoded into a Snapshot.
#include "monitor/sampler.hpp"

#include <algorithm>

#include "monitor/prologue.hpp"
#include "monitor/row_reader.hpp"

#include "monitor/outside_text.hpp"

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
    // Names of roles and databases are decoded by the connected database's encoding, which the
    // server row holds, once every row is read.
    int namesEncoding = encoding::unknown;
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
            namesEncoding = static_cast<int>(in.optionalInteger(5).value_or(encoding::unknown));
            snapshot.server.version = in.bytes(8);
            snapshot.server.database = in.bytes(9);
            snapshot.server.user = in.bytes(10);
            header = true;
        } else if (kind == userRow) {
            UserStates user;
            user.active = in.integer(1);
            user.idle = in.integer(2);
            user.idleInTransaction = in.integer(3);
            user.waitingOnLock = in.integer(4);
            user.other = in.integer(5);
            user.user = in.bytes(8);
            snapshot.users.push_back(std::move(user));
        } else if (kind == backendRow) {
            Backend backend;
            backend.pid = in.integer(1);
            backend.queryTruncated = in.optionalInteger(2).value_or(0) != 0;
            backend.durationSeconds = in.optionalReal(7);
            // A query that began after this statement's own start reads a little below zero.
            if (backend.durationSeconds) backend.durationSeconds = std::max(0.0, *backend.durationSeconds);
            // A session's own texts are in the encoding of the database it is connected to.
            const int written = static_cast<int>(in.optionalInteger(3).value_or(encoding::unknown));
            backend.user = in.bytes(8);
            backend.database = in.bytes(9);
            backend.client = in.outsideText(10, written);
            backend.application = in.outsideText(11, written);
            backend.state = in.text(12);
            backend.waitEventType = in.text(13);
            backend.waitEvent = in.text(14);
            backend.query = in.outsideText(15, written);
            backend.blockedBy = in.integerList(16);
            snapshot.backends.push_back(std::move(backend));
        } else {
            return R::failure("row " + std::to_string(row + 1) + ": unknown kind " + std::to_string(kind));
        }
        if (in.error()) return R::failure(*in.error());
    }
    if (!header) return R::failure("the sessions sample has no server row");
    for (std::string* name : {&snapshot.server.database, &snapshot.server.user})
        *name = decodeOutsideText(*name, namesEncoding);
    for (UserStates& user : snapshot.users) user.user = decodeOutsideText(user.user, namesEncoding);
    for (Backend& backend : snapshot.backends) {
        backend.user = decodeOutsideText(backend.user, namesEncoding);
        backend.database = decodeOutsideText(backend.database, namesEncoding);
    }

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
            db.name = in.outsideText(1, static_cast<int>(in.optionalInteger(6).value_or(encoding::unknown)));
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

std::string sessionsStatement(const SampleOptions& options, const ServerFeatures&) {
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
           "pg_is_in_recovery()::int::int8, " + connectedEncoding + ", NULL::int8, "
           "extract(epoch FROM now())::float8, " + asBytes("current_setting('server_version')") + ", " +
           asBytes("current_database()") + ", " + asBytes("current_user") + ", NULL::bytea, NULL::text, NULL::text, "
           "NULL::text, NULL::bytea, NULL::text "
           "UNION ALL "
           "SELECT 1, count(*) FILTER (WHERE wait_event_type IS DISTINCT FROM 'Lock' AND state = 'active'), "
           "count(*) FILTER (WHERE wait_event_type IS DISTINCT FROM 'Lock' AND state = 'idle'), "
           "count(*) FILTER (WHERE wait_event_type IS DISTINCT FROM 'Lock' "
           "AND state LIKE 'idle in transaction%'), "
           "count(*) FILTER (WHERE wait_event_type = 'Lock'), "
           "count(*) FILTER (WHERE wait_event_type IS DISTINCT FROM 'Lock' AND (state IS NULL "
           "OR state NOT IN ('active', 'idle') AND state NOT LIKE 'idle in transaction%')), "
           "NULL, NULL, " + asBytes("pg_get_userbyid(usesysid)") + ", NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL "
           "FROM a GROUP BY usesysid "
           "UNION ALL "
           "SELECT 2, pid, (length(query) > " + limit + ")::int::int8, d.encoding::int8, NULL, NULL, NULL, "
           "extract(epoch FROM now() - CASE WHEN state LIKE 'idle in transaction%' THEN xact_start "
           "ELSE query_start END)::float8, "
           // Texts that other sessions wrote, in their databases' encodings, come as bytes.
           + asBytes("pg_get_userbyid(usesysid)") + ", " + asBytes("d.datname") + ", " +
           asBytes("coalesce(client_hostname, host(client_addr))") + ", " + asBytes("application_name") +
           ", state, wait_event_type, wait_event, " + asBytes("left(query, " + limit + ")") + ", "
           "CASE WHEN wait_event_type = 'Lock' THEN array_to_string(pg_blocking_pids(pid), ',') END "
           "FROM a LEFT JOIN pg_database d ON d.oid = a.datid "
           "WHERE state IS DISTINCT FROM 'idle' AND pid <> pg_backend_pid()";
}

std::string diskStatement(const SampleOptions& options, const ServerFeatures&) {
    const std::string tables = std::to_string(options.tableLimit);
    const std::string candidates = std::to_string(3 * options.tableLimit);
    // A database's size needs the right to connect to it (or to read all statistics); without
    // it the size is left out rather than failing the whole statement.
    return prologue(options.statementTimeout) +
           "SELECT 0, " + asBytes("d.datname") + ", CASE WHEN has_database_privilege(d.oid, 'CONNECT') "
           "OR pg_has_role('pg_read_all_stats', 'USAGE') THEN pg_database_size(d.oid) END, "
           "s.xact_commit, s.blks_hit, s.blks_read, " + connectedEncoding + " "
           "FROM pg_database d LEFT JOIN pg_stat_database s ON s.datid = d.oid "
           "UNION ALL "
           "SELECT 1, " + asBytes("m.nspname::text || '.' || m.relname::text") + ", m.total, pg_relation_size(m.oid), "
           "pg_indexes_size(m.oid), m.reltuples::int8, " + connectedEncoding + " "
           "FROM (SELECT t.oid, t.nspname, t.relname, t.reltuples, pg_total_relation_size(t.oid) AS total "
           // Measuring a table reads its files and locks it: with thousands of tables that takes
           // seconds. The catalogue's page counts (heap and TOAST, as of the last VACUUM or
           // ANALYZE) pick a few times as many candidates as are shown, and only those are measured.
           "FROM (SELECT c.oid, n.nspname, c.relname, c.reltuples "
           "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
           "LEFT JOIN pg_class tc ON tc.oid = c.reltoastrelid "
           "WHERE c.relkind IN ('r', 'm') AND n.nspname NOT IN ('pg_catalog', 'information_schema') "
           "AND n.nspname NOT LIKE 'pg_toast%' AND n.nspname NOT LIKE 'pg_temp%' "
           "ORDER BY c.relpages::int8 + coalesce(tc.relpages, 0) DESC LIMIT " + candidates + ") t "
           // Measuring a table takes a share lock on it, which would wait for as long as another
           // session holds or awaits an exclusive one (VACUUM FULL, ALTER TABLE, TRUNCATE): such
           // tables are left out of this sample rather than stalling it until its time-out.
           "WHERE NOT EXISTS (SELECT FROM pg_locks l WHERE l.locktype = 'relation' "
           "AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
           "AND l.relation = t.oid AND l.mode = 'AccessExclusiveLock') "
           "ORDER BY total DESC NULLS LAST LIMIT " + tables + ") m";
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

    snapshot.tookFor = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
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
    snapshot.tookFor += std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    snapshot.takenAt = std::chrono::system_clock::now();
    return R::success(true);
}

sys::Result<Snapshot> takeSnapshot(const VersionedExec& exec, bool withDisk, const SampleOptions& options) {
    auto snapshot = sampleSessions(exec, options);
    if (!snapshot || !withDisk) return snapshot;
    auto disk = sampleDisk(exec, options, snapshot.value());
    if (!disk) return sys::Result<Snapshot>::failure(disk.fault());
    return snapshot;
}

sys::Result<Snapshot> takeSnapshot(const Exec& exec, bool withDisk, const SampleOptions& options) {
    auto snapshot = takeSnapshot(VersionedExec([&exec](const StatementFor& statement) {
                                     return exec(statement(kNewestKnownVersion));
                                 }),
                                 withDisk, options);
    // A plain executor cannot tell which version it reached.
    if (snapshot) snapshot.value().server.versionNum = 0;
    return snapshot;
}

}  // namespace quillmoor::monitor
