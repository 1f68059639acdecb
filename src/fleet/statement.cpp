// The one statement a fleet row is sampled with, and its row decoded into the monitor's record.
#include "fleet/statement.hpp"

#include "monitor/prologue.hpp"
#include "monitor/row_reader.hpp"

namespace quillmoor::fleet {
namespace sys = platform::sys;
namespace pg = platform::pg;

namespace {

constexpr int kColumns = 16;

}  // namespace

std::string fleetStatement(std::chrono::milliseconds statementTimeout) {
    // As the sessions sample, with the same opening. Everything comes in one row, from the activity function
    // read once (client backends only, this connection left out) and the statistics of every database: a
    // fraction of a millisecond on the server. A standby's lag counts only while it has WAL left to replay,
    // so that an idle primary does not make its standby look behind. A primary's lag is read from the WAL
    // senders' function: the view over it reads every session's activity a second time to add names.
    return monitor::prologue(statementTimeout) +
           "WITH a AS MATERIALIZED (SELECT state, wait_event_type, query_start, xact_start "
           "FROM pg_stat_get_activity(NULL) WHERE usesysid IS NOT NULL "
           "AND (backend_type = 'client backend' OR backend_type IS NULL) AND pid <> pg_backend_pid()), "
           "d AS (SELECT sum(numbackends)::int8 AS used, sum(xact_commit)::int8 AS commits, "
           "sum(blks_hit)::int8 AS hits, sum(blks_read)::int8 AS reads FROM pg_stat_database) "
           "SELECT current_setting('server_version'), "
           "extract(epoch FROM now() - pg_postmaster_start_time())::int8, "
           "pg_is_in_recovery()::int::int8, "
           "(SELECT used FROM d), current_setting('max_connections')::int8, "
           "(SELECT count(*) FROM a WHERE state = 'active' AND wait_event_type IS DISTINCT FROM 'Lock'), "
           "(SELECT count(*) FROM a WHERE state LIKE 'idle in transaction%' "
           "AND wait_event_type IS DISTINCT FROM 'Lock'), "
           "(SELECT count(*) FROM a WHERE wait_event_type = 'Lock'), "
           "(SELECT extract(epoch FROM max(now() - query_start))::float8 FROM a WHERE state = 'active'), "
           "(SELECT extract(epoch FROM max(now() - xact_start))::float8 FROM a), "
           "(SELECT commits FROM d), (SELECT hits FROM d), (SELECT reads FROM d), "
           "CASE WHEN pg_is_in_recovery() THEN CASE WHEN pg_last_wal_receive_lsn() IS NULL "
           "OR pg_last_wal_receive_lsn() > pg_last_wal_replay_lsn() "
           "THEN extract(epoch FROM now() - pg_last_xact_replay_timestamp())::float8 ELSE 0::float8 END "
           "ELSE (SELECT extract(epoch FROM max(replay_lag))::float8 FROM pg_stat_get_wal_senders()) END, "
           "(SELECT max(age(datfrozenxid))::int8 FROM pg_database), "
           "extract(epoch FROM now())::float8";
}

sys::Result<FleetFigures> decodeFleetRow(const pg::QueryResult& result) {
    using R = sys::Result<FleetFigures>;
    if (result.columnCount() != kColumns)
        return R::failure("the fleet sample has " + std::to_string(result.columnCount()) + " columns, not " +
                          std::to_string(kColumns));
    if (result.rowCount() != 1)
        return R::failure("the fleet sample has " + std::to_string(result.rowCount()) + " rows, not 1");
    monitor::RowReader in(result, 0);
    // Figures the server leaves out (no active session, no standby) come as NULL: none, or 0.
    const auto integer = [&in](int column) { return in.optionalInteger(column).value_or(0); };
    FleetFigures f;
    monitor::Snapshot& s = f.snapshot;
    s.server.version = in.text(0);
    s.server.uptimeSeconds = integer(1);
    s.server.standby = integer(2) != 0;
    s.connectionsUsed = integer(3);
    s.maxConnections = integer(4);
    monitor::UserStates all;
    all.active = integer(5);
    all.idleInTransaction = integer(6);
    all.waitingOnLock = integer(7);
    s.users.push_back(all);
    f.longestQuerySeconds = in.optionalReal(8);
    f.oldestXactSeconds = in.optionalReal(9);
    monitor::DatabaseStat total;
    total.xactCommit = integer(10);
    total.blocksHit = integer(11);
    total.blocksRead = integer(12);
    s.databases = std::vector<monitor::DatabaseStat>{total};
    f.replicationLagSeconds = in.optionalReal(13);
    f.oldestXidAge = integer(14);
    s.serverEpochSeconds = in.optionalReal(15).value_or(0);
    if (in.error()) return R::failure(*in.error());
    return R::success(std::move(f));
}

}  // namespace quillmoor::fleet
