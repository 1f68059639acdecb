// The one statement a fleet row is sampled with, and its row decoded into the monitor's record.
#include "fleet/statement.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quillmoor::fleet {
namespace sys = platform::sys;
namespace pg = platform::pg;

namespace {

constexpr int kColumns = 16;

}  // namespace

std::string fleetStatement(std::chrono::milliseconds statementTimeout) {
    const auto ms = std::max<std::chrono::milliseconds::rep>(1, statementTimeout.count());
    // As the sessions sample: both settings are local to the string's implicit transaction, and
    // the fixed search path keeps a role's own objects from standing in for the catalog's.
    // Everything comes in one row, from the activity function read once (client backends only,
    // this connection left out) and the statistics of every database: a fraction of a
    // millisecond on the server. A standby's lag counts only while it has WAL left to replay,
    // so that an idle primary does not make its standby look behind.
    return "SELECT pg_catalog.set_config('statement_timeout', '" + std::to_string(ms) +
           "', true), pg_catalog.set_config('search_path', 'pg_catalog, pg_temp', true); "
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
           "ELSE (SELECT extract(epoch FROM max(replay_lag))::float8 FROM pg_stat_replication) END, "
           "(SELECT max(age(datfrozenxid))::int8 FROM pg_database), "
           "extract(epoch FROM now())::float8";
}

namespace {

class Cells {
public:
    explicit Cells(const pg::QueryResult& result) : result_(result) {}
    std::int64_t integer(int column) {
        if (result_.isNull(0, column)) return 0;
        auto value = result_.integer(0, column);
        if (value) return value.value();
        fail(column, value.error());
        return 0;
    }
    std::string text(int column) {
        if (result_.isNull(0, column)) return {};
        auto value = result_.text(0, column);
        if (value) return std::move(value).value();
        fail(column, value.error());
        return {};
    }
    std::optional<double> real(int column) {
        if (result_.isNull(0, column)) return std::nullopt;
        const std::string cell = text(column);
        double value = 0;
        const auto [end, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
        if (ec != std::errc() || end != cell.data() + cell.size() || !std::isfinite(value)) {
            fail(column, "not a number: \"" + cell.substr(0, 40) + "\"");
            return std::nullopt;
        }
        return value;
    }
    const std::optional<std::string>& error() const { return error_; }

private:
    void fail(int column, const std::string& why) {
        if (!error_) error_ = "column " + std::to_string(column + 1) + ": " + why;
    }
    const pg::QueryResult& result_;
    std::optional<std::string> error_;
};

}  // namespace

sys::Result<FleetFigures> decodeFleetRow(const pg::QueryResult& result) {
    using R = sys::Result<FleetFigures>;
    if (result.columnCount() != kColumns)
        return R::failure("the fleet sample has " + std::to_string(result.columnCount()) + " columns, not " +
                          std::to_string(kColumns));
    if (result.rowCount() != 1)
        return R::failure("the fleet sample has " + std::to_string(result.rowCount()) + " rows, not 1");
    Cells in(result);
    FleetFigures f;
    monitor::Snapshot& s = f.snapshot;
    s.server.version = in.text(0);
    s.server.uptimeSeconds = in.integer(1);
    s.server.standby = in.integer(2) != 0;
    s.connectionsUsed = in.integer(3);
    s.maxConnections = in.integer(4);
    monitor::UserStates all;
    all.active = in.integer(5);
    all.idleInTransaction = in.integer(6);
    all.waitingOnLock = in.integer(7);
    s.users.push_back(all);
    f.longestQuerySeconds = in.real(8);
    f.oldestXactSeconds = in.real(9);
    monitor::DatabaseStat total;
    total.xactCommit = in.integer(10);
    total.blocksHit = in.integer(11);
    total.blocksRead = in.integer(12);
    s.databases = std::vector<monitor::DatabaseStat>{total};
    f.replicationLagSeconds = in.real(13);
    f.oldestXidAge = in.integer(14);
    s.serverEpochSeconds = in.real(15).value_or(0);
    if (in.error()) return R::failure(*in.error());
    return R::success(std::move(f));
}

}  // namespace quillmoor::fleet
