// Questions asked of the recordings copied into PostgreSQL; the README shows them.
#pragma once

namespace quillmoor::record {

/// Which session blocked the others and when, for every recording in the schema on the search
/// path. The file's `sessions` view is not copied (a view is no rows), so the query puts the
/// sessions together from their rows and names as that view does, by recording: each blocker with the
/// recording's server, how many sessions waited on it, the first and last time a waiter's row says so, and
/// the blocker's query at the time.
inline constexpr const char* kPgBlockersQuery = R"sql(
WITH rows AS (
    SELECT recording, sample, pid, sample AS full, query FROM session_rows
    UNION ALL
    SELECT q.recording, q.sample, q.pid,
           (SELECT max(x.sample) FROM session_rows x
            WHERE x.recording = q.recording AND x.pid = q.pid AND x.sample <= q.sample),
           q.query
    FROM session_queries q),
sessions AS (
    SELECT w.recording, w.sample, w.pid, u.name AS "user", bl.name AS blocked_by, w.query
    FROM rows w
    JOIN session_rows r ON r.recording = w.recording AND r.pid = w.pid AND r.sample = w.full
    JOIN names u ON u.recording = r.recording AND u.id = r."user"
    JOIN names bl ON bl.recording = r.recording AND bl.id = r.blocked_by),
waits AS (
    SELECT w.recording, b.value::bigint AS blocker, w.pid AS waiter, w.sample, s.taken_at
    FROM sessions w
    JOIN samples s ON s.recording = w.recording AND s.id = w.sample
    CROSS JOIN LATERAL json_array_elements_text(w.blocked_by::json) AS b (value)),
blockers AS (
    SELECT recording, blocker, count(DISTINCT waiter) AS waiters, min(sample) AS first_sample,
           min(taken_at) AS first_at, max(taken_at) AS last_at
    FROM waits GROUP BY recording, blocker)
SELECT r.host, b.blocker AS blocker_pid, x."user" AS blocker_user, t.text AS blocker_query,
       b.waiters AS sessions_blocked,
       to_timestamp(b.first_at) AS first_seen, to_timestamp(b.last_at) AS last_change
FROM blockers b
JOIN recordings r ON r.id = b.recording
LEFT JOIN LATERAL (
    SELECT y."user", y.query FROM sessions y
    WHERE y.recording = b.recording AND y.pid = b.blocker AND y.sample <= b.first_sample
    ORDER BY y.sample DESC LIMIT 1) x ON true
LEFT JOIN texts t ON t.recording = b.recording AND t.id = x.query
ORDER BY b.first_at, r.host;
)sql";

}  // namespace quillmoor::record
