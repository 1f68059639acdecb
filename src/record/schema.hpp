// The tables of a recording, in one place: the recorder creates them, replay and the README
// read them.
#pragma once

namespace quillmoor::record {

/// The version written to `meta` as `format`; a reader refuses other versions.
inline constexpr int kFormatVersion = 1;

/// Creates every table of a recording (idempotent). Times are Unix seconds (REAL); sizes are
/// bytes. A session's `client_port` is -1 for a Unix socket and NULL when none was shown;
/// `leader_pid` names a parallel worker's leader. Recordings made before these two columns
/// lack them and read as NULL. A session row is written when the session first shows and again only when
/// something about it changed; `session_ends` marks the sample where it was gone. Each distinct query text is
/// one row of `texts` (the recorder finds them again by a hash it keeps in memory, so the file holds no index
/// over them).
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
    users_changed INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS samples_taken_at ON samples (taken_at);
CREATE TABLE IF NOT EXISTS users (
    sample INTEGER NOT NULL REFERENCES samples (id),
    user TEXT NOT NULL,
    active INTEGER NOT NULL, idle INTEGER NOT NULL, idle_in_transaction INTEGER NOT NULL,
    waiting INTEGER NOT NULL, other INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS texts (id INTEGER PRIMARY KEY, text TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS sessions (
    sample INTEGER NOT NULL REFERENCES samples (id),
    pid INTEGER NOT NULL,
    user TEXT NOT NULL,
    database TEXT NOT NULL,
    application TEXT NOT NULL,
    client TEXT NOT NULL,
    state TEXT NOT NULL,
    wait_type TEXT NOT NULL,
    wait_event TEXT NOT NULL,
    started_at REAL,
    blocked_by TEXT NOT NULL,
    query INTEGER NOT NULL REFERENCES texts (id),
    query_shortened INTEGER NOT NULL,
    query_cut_by_server INTEGER NOT NULL,
    backend_start_us INTEGER,
    user_id INTEGER,
    backend_type TEXT NOT NULL,
    client_port INTEGER,
    leader_pid INTEGER);
CREATE TABLE IF NOT EXISTS session_ends (sample INTEGER NOT NULL REFERENCES samples (id), pid INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS databases (
    sample INTEGER NOT NULL REFERENCES samples (id),
    name TEXT NOT NULL, bytes INTEGER NOT NULL, xact_commit INTEGER NOT NULL,
    blocks_hit INTEGER NOT NULL, blocks_read INTEGER NOT NULL, size_visible INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS tables (
    sample INTEGER NOT NULL REFERENCES samples (id),
    name TEXT NOT NULL, total_bytes INTEGER NOT NULL, heap_bytes INTEGER NOT NULL,
    index_bytes INTEGER NOT NULL, estimated_rows INTEGER NOT NULL);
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
