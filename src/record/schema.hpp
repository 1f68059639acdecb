// The tables of a recording, in one place: the recorder creates them, replay and the README
// read them.
#pragma once

namespace quillmoor::record {

/// The version written to `meta` as `format`. A reader takes this one and kFirstFormat, and
/// refuses any other.
inline constexpr int kFormatVersion = 2;
/// The first format: session rows held their names as texts, and there were no tab figures.
inline constexpr int kFirstFormat = 1;

/// Creates every table of a recording (idempotent). Times are Unix seconds (REAL); sizes are
/// bytes. A session row is written when the session first shows and again only when something
/// about it changed: into `session_queries` when only its statement (text and start) did, into
/// `session_rows` otherwise; `session_ends` marks the sample where it was gone. Each distinct
/// query text is one row of `texts`, each distinct short name (a user, a state, a lock mode, a
/// blocker list) one row of `names` (the recorder finds both again by a hash it keeps in memory,
/// so the file holds no index over them). `sessions` is a view of every session row whole, the
/// names in place: what the first format kept as a table. A session's `client_port` is -1 for a
/// Unix socket and NULL when none was shown; `leader_pid` names a parallel worker's leader.
/// Recordings made before these two columns lack them and read as NULL.
///
/// The other tabs' figures are in the file only for the samples that read them (their tab
/// showed): `tab_samples` says which parts each such sample read. Locks, progress, standbys,
/// slots and transaction ages are written whole with every sample that read them; the top
/// statements as a change: a row for each statement that is new to the list or whose counters
/// moved since the sample before, a `statement_ends` row for each that left it; after a sample
/// that did not read them, every statement again.
inline constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS samples (
    id INTEGER PRIMARY KEY,
    taken_at REAL NOT NULL,
    took_us INTEGER NOT NULL,
    server_epoch REAL NOT NULL,
    version TEXT NOT NULL,
    uptime_s INTEGER NOT NULL,
    standby INTEGER NOT NULL,
    database_bytes INTEGER,
    connections_used INTEGER NOT NULL,
    max_connections INTEGER NOT NULL,
    superuser_reserved INTEGER NOT NULL,
    active INTEGER NOT NULL,
    idle INTEGER NOT NULL,
    idle_in_transaction INTEGER NOT NULL,
    waiting INTEGER NOT NULL,
    users_changed INTEGER NOT NULL,
    commits INTEGER, rollbacks INTEGER, blocks_hit INTEGER, blocks_read INTEGER, temp_bytes INTEGER,
    replication_lag_s REAL);
CREATE INDEX IF NOT EXISTS samples_taken_at ON samples (taken_at);
CREATE TABLE IF NOT EXISTS users (
    sample INTEGER NOT NULL REFERENCES samples (id),
    user TEXT NOT NULL,
    active INTEGER NOT NULL, idle INTEGER NOT NULL, idle_in_transaction INTEGER NOT NULL,
    waiting INTEGER NOT NULL, other INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS texts (id INTEGER PRIMARY KEY, text TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS names (id INTEGER PRIMARY KEY, name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS session_rows (
    sample INTEGER NOT NULL REFERENCES samples (id),
    pid INTEGER NOT NULL,
    user INTEGER NOT NULL REFERENCES names (id),
    database INTEGER NOT NULL REFERENCES names (id),
    application INTEGER NOT NULL REFERENCES names (id),
    client INTEGER NOT NULL REFERENCES names (id),
    state INTEGER NOT NULL REFERENCES names (id),
    wait_type INTEGER NOT NULL REFERENCES names (id),
    wait_event INTEGER NOT NULL REFERENCES names (id),
    started_at REAL,
    blocked_by INTEGER NOT NULL REFERENCES names (id),
    query INTEGER NOT NULL REFERENCES texts (id),
    query_shortened INTEGER NOT NULL,
    query_cut_by_server INTEGER NOT NULL,
    backend_start_us INTEGER,
    user_id INTEGER,
    backend_type INTEGER NOT NULL REFERENCES names (id),
    client_port INTEGER,
    leader_pid INTEGER);
CREATE INDEX IF NOT EXISTS session_rows_pid ON session_rows (pid, sample);
CREATE TABLE IF NOT EXISTS session_queries (
    sample INTEGER NOT NULL REFERENCES samples (id),
    pid INTEGER NOT NULL,
    started_at REAL,
    query INTEGER NOT NULL REFERENCES texts (id),
    query_shortened INTEGER NOT NULL,
    query_cut_by_server INTEGER NOT NULL);
CREATE VIEW IF NOT EXISTS sessions AS
WITH rows AS (
    SELECT sample, pid, sample AS full, started_at, query, query_shortened, query_cut_by_server
    FROM session_rows
    UNION ALL
    SELECT q.sample, q.pid,
           (SELECT max(x.sample) FROM session_rows x WHERE x.pid = q.pid AND x.sample <= q.sample),
           q.started_at, q.query, q.query_shortened, q.query_cut_by_server
    FROM session_queries q)
SELECT w.sample, w.pid, u.name AS user, d.name AS database, a.name AS application, c.name AS client,
       st.name AS state, wt.name AS wait_type, we.name AS wait_event, w.started_at,
       b.name AS blocked_by, w.query, w.query_shortened, w.query_cut_by_server, r.backend_start_us,
       r.user_id, bt.name AS backend_type, r.client_port, r.leader_pid
FROM rows w JOIN session_rows r ON r.pid = w.pid AND r.sample = w.full
JOIN names u ON u.id = r.user JOIN names d ON d.id = r.database JOIN names a ON a.id = r.application
JOIN names c ON c.id = r.client JOIN names st ON st.id = r.state JOIN names wt ON wt.id = r.wait_type
JOIN names we ON we.id = r.wait_event JOIN names b ON b.id = r.blocked_by
JOIN names bt ON bt.id = r.backend_type;
CREATE TABLE IF NOT EXISTS session_ends (sample INTEGER NOT NULL REFERENCES samples (id), pid INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS databases (
    sample INTEGER NOT NULL REFERENCES samples (id),
    name TEXT NOT NULL, bytes INTEGER NOT NULL, xact_commit INTEGER NOT NULL,
    blocks_hit INTEGER NOT NULL, blocks_read INTEGER NOT NULL, size_visible INTEGER NOT NULL,
    xact_rollback INTEGER NOT NULL, temp_bytes INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS tables (
    sample INTEGER NOT NULL REFERENCES samples (id),
    name TEXT NOT NULL, total_bytes INTEGER NOT NULL, heap_bytes INTEGER NOT NULL,
    index_bytes INTEGER NOT NULL, estimated_rows INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS tab_samples (
    sample INTEGER PRIMARY KEY REFERENCES samples (id),
    locks INTEGER NOT NULL, statements INTEGER NOT NULL, progress INTEGER NOT NULL,
    replication INTEGER NOT NULL, wraparound INTEGER NOT NULL,
    statements_epoch REAL, statements_limit INTEGER,
    statements_note INTEGER REFERENCES texts (id),
    progress_epoch REAL);
CREATE TABLE IF NOT EXISTS tab_errors (
    sample INTEGER NOT NULL REFERENCES samples (id),
    error INTEGER NOT NULL REFERENCES texts (id));
CREATE TABLE IF NOT EXISTS locks (
    sample INTEGER NOT NULL REFERENCES samples (id),
    pid INTEGER NOT NULL,
    mode INTEGER NOT NULL REFERENCES names (id),
    object INTEGER NOT NULL REFERENCES names (id),
    granted INTEGER NOT NULL,
    waiting_s REAL);
CREATE TABLE IF NOT EXISTS statements (
    sample INTEGER NOT NULL REFERENCES samples (id),
    query_id INTEGER NOT NULL, user_id INTEGER NOT NULL, database_id INTEGER NOT NULL,
    top_level INTEGER NOT NULL,
    user INTEGER NOT NULL REFERENCES names (id),
    database INTEGER NOT NULL REFERENCES names (id),
    query INTEGER NOT NULL REFERENCES texts (id),
    calls INTEGER NOT NULL, total_ms REAL NOT NULL, rows INTEGER NOT NULL,
    shared_hit INTEGER NOT NULL, shared_read INTEGER NOT NULL, temp_blocks INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS statement_ends (
    sample INTEGER NOT NULL REFERENCES samples (id),
    query_id INTEGER NOT NULL, user_id INTEGER NOT NULL, database_id INTEGER NOT NULL,
    top_level INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS progress (
    sample INTEGER NOT NULL REFERENCES samples (id),
    pid INTEGER NOT NULL,
    command INTEGER NOT NULL REFERENCES names (id),
    database INTEGER NOT NULL REFERENCES names (id),
    relation INTEGER NOT NULL REFERENCES names (id),
    phase INTEGER NOT NULL REFERENCES names (id),
    done INTEGER NOT NULL, total INTEGER NOT NULL,
    unit INTEGER NOT NULL REFERENCES names (id));
CREATE TABLE IF NOT EXISTS replication (
    sample INTEGER PRIMARY KEY REFERENCES samples (id),
    standby INTEGER NOT NULL,
    has_position INTEGER NOT NULL,
    replay_lag_bytes INTEGER, last_replay_age_s REAL,
    last_replay_time INTEGER NOT NULL REFERENCES names (id),
    receiving INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS wal_senders (
    sample INTEGER NOT NULL REFERENCES samples (id),
    pid INTEGER NOT NULL,
    application INTEGER NOT NULL REFERENCES names (id),
    client INTEGER NOT NULL REFERENCES names (id),
    state INTEGER NOT NULL REFERENCES names (id),
    sync_state INTEGER NOT NULL REFERENCES names (id),
    sent_lag_bytes INTEGER, write_lag_bytes INTEGER, flush_lag_bytes INTEGER, replay_lag_bytes INTEGER,
    write_lag_s REAL, flush_lag_s REAL, replay_lag_s REAL);
CREATE TABLE IF NOT EXISTS replication_slots (
    sample INTEGER NOT NULL REFERENCES samples (id),
    name INTEGER NOT NULL REFERENCES names (id),
    type INTEGER NOT NULL REFERENCES names (id),
    database INTEGER NOT NULL REFERENCES names (id),
    active INTEGER NOT NULL,
    retained_bytes INTEGER,
    wal_status INTEGER NOT NULL REFERENCES names (id),
    xmin_age INTEGER);
CREATE TABLE IF NOT EXISTS wraparound (
    sample INTEGER PRIMARY KEY REFERENCES samples (id),
    freeze_max_age INTEGER NOT NULL,
    oldest_backend_xmin_age INTEGER, oldest_backend_pid INTEGER NOT NULL,
    oldest_slot_xmin_age INTEGER, oldest_slot INTEGER NOT NULL REFERENCES names (id),
    oldest_prepared_age INTEGER);
CREATE TABLE IF NOT EXISTS xid_ages (
    sample INTEGER NOT NULL REFERENCES samples (id),
    is_table INTEGER NOT NULL,
    name INTEGER NOT NULL REFERENCES names (id),
    age INTEGER NOT NULL);
)sql";

/// Which session blocked the others and when: each blocker with the sessions that waited on
/// it, the first and last time a waiter's row says so, and the blocker's query at the time.
inline constexpr const char* kBlockersQuery = R"sql(
WITH waits AS (
    SELECT CAST(b.value AS INTEGER) AS blocker, w.pid AS waiter, w.sample, s.taken_at
    FROM sessions w JOIN samples s ON s.id = w.sample, json_each(w.blocked_by) b),
blockers AS (
    SELECT blocker, count(DISTINCT waiter) AS waiters, min(sample) AS first_sample,
           min(taken_at) AS first_at, max(taken_at) AS last_at
    FROM waits GROUP BY blocker)
SELECT b.blocker AS blocker_pid, x.user AS blocker_user, t.text AS blocker_query,
       b.waiters AS sessions_blocked,
       datetime(b.first_at, 'unixepoch') AS first_seen_utc,
       datetime(b.last_at, 'unixepoch') AS last_change_utc
FROM blockers b
LEFT JOIN sessions x ON x.pid = b.blocker
     AND x.sample = (SELECT max(y.sample) FROM sessions y WHERE y.pid = b.blocker AND y.sample <= b.first_sample)
LEFT JOIN texts t ON t.id = x.query
ORDER BY b.first_at;
)sql";

}  // namespace quillmoor::record
