// Replication as either end sees it: a primary's standbys and slots, a standby's positions.
#include "monitor/replication.hpp"

#include <algorithm>

#include "monitor/prologue.hpp"
#include "monitor/row_reader.hpp"
#include "monitor/version.hpp"

namespace quillmoor::monitor {

namespace sys = platform::sys;

namespace {

// These must equal the literal that opens each SELECT of the statement, as the reader picks a
// row's layout by it.
constexpr std::int64_t positionRow = 0;
constexpr std::int64_t senderRow = 1;
constexpr std::int64_t slotRow = 2;
// Each branch of the UNION ALL must yield this many columns, so a column added to one has to be
// added to all three and here.
constexpr int replicationColumns = 14;

// The WAL position to measure from: a primary's insert position, a standby's replay position
// (the current position cannot be asked of a standby).
constexpr const char* here =
    "CASE WHEN pg_is_in_recovery() THEN pg_last_wal_replay_lsn() ELSE pg_current_wal_lsn() END";

}  // namespace

// A standby answers with its own replay age even when that is unknown; it does not fall back to
// the senders it may have when cascading.
std::optional<double> ReplicationSample::headlineLagSeconds() const {
    if (position) return position->lastReplayAgeSeconds;
    std::optional<double> worst;
    // Senders without a replay lag are passed over rather than read as zero: lags of none, 0.4 and
    // 2.5 give 2.5, and no known lag at all gives nullopt.
    for (const auto& s : senders)
        if (s.replayLagSeconds && (!worst || *s.replayLagSeconds > *worst)) worst = s.replayLagSeconds;
    return worst;
}

// The version changes only one expression; the number and order of the columns stay the same, so
// one reader serves every version.
std::string replicationStatement(int serverVersionNum, std::chrono::milliseconds timeout) {
    // Naming a column the server lacks would fail the whole statement. The NULL holds its place
    // and is read as empty text.
    const std::string walStatus =
        featuresOf(serverVersionNum).slotWalStatus ? "s.wal_status::text" : "NULL::text";
    // Seconds travel as text because the branches share columns: the seventh holds a lag in
    // position and sender rows but a name in slot rows, and UNION needs one type for both. An
    // interval of a minute and a half becomes 90 seconds, and NULL stays NULL.
    auto secondsOf = [](const std::string& interval) {
        return "extract(epoch FROM " + interval + ")::float8::text";
    };
    // The branches come back as one result with no ORDER BY, so nothing may rely on the order of
    // the rows. Lags in bytes are the reference position minus the other one, so a larger figure
    // means further behind.
    return prologue(timeout) +
           // Columns: kind, pid or flag, four integers, seven texts, one more integer.
           "SELECT 0, pg_is_in_recovery()::int::int8, "
           "CASE WHEN pg_is_in_recovery() THEN pg_wal_lsn_diff(pg_last_wal_receive_lsn(), "
           "pg_last_wal_replay_lsn())::int8 END, NULL::int8, NULL::int8, NULL::int8, "
           "CASE WHEN pg_is_in_recovery() THEN " +
           secondsOf("now() - pg_last_xact_replay_timestamp()") +
           " END, pg_last_xact_replay_timestamp()::text, "
           "(SELECT count(*) FROM pg_stat_wal_receiver WHERE status = 'streaming')::text, "
           "NULL::text, NULL::text, NULL::text, NULL::text, NULL::int8 "
           "UNION ALL "
           "SELECT 1, r.pid::int8, pg_wal_lsn_diff(" +
           here +
           ", r.sent_lsn)::int8, "
           "pg_wal_lsn_diff(" +
           here + ", r.write_lsn)::int8, pg_wal_lsn_diff(" + here +
           ", r.flush_lsn)::int8, "
           "pg_wal_lsn_diff(" +
           here + ", r.replay_lsn)::int8, " + secondsOf("r.write_lag") + ", " + secondsOf("r.flush_lag") +
           ", " + secondsOf("r.replay_lag") +
           ", r.application_name, coalesce(r.client_hostname, host(r.client_addr)), r.state, r.sync_state, "
           "NULL::int8 "
           "FROM pg_stat_replication r "
           "UNION ALL "
           "SELECT 2, s.active::int::int8, pg_wal_lsn_diff(" +
           here +
           ", s.restart_lsn)::int8, "
           "greatest(age(s.xmin), age(s.catalog_xmin))::int8, NULL::int8, NULL::int8, "
           "s.slot_name::text, s.slot_type, s.database::text, " +
           walStatus + ", NULL::text, NULL::text, NULL::text, NULL::int8 FROM pg_replication_slots s";
}

// It is all or nothing: a failed query, an unexpected shape or a single unreadable cell returns an
// error and drops the rows already decoded.
sys::Result<ReplicationSample> sampleReplication(const Exec& exec, int serverVersionNum,
                                                 std::chrono::milliseconds timeout) {
    using R = sys::Result<ReplicationSample>;
    auto result = exec(replicationStatement(serverVersionNum, timeout));
    if (!result) return R::failure(result.error());
    const auto& rows = result.value();
    // Checked before any cell is read, because the decoding below addresses columns by fixed
    // index.
    if (rows.columnCount() != replicationColumns)
        return R::failure("the replication sample has " + std::to_string(rows.columnCount()) +
                          " columns, not " + std::to_string(replicationColumns));
    ReplicationSample sample;
    for (int row = 0; row < rows.rowCount(); ++row) {
        RowReader in(rows, row);
        // An unreadable kind reads as 0 and so enters the position branch, but the reader
        // remembers the failure and the check at the end of the loop body still rejects the row.
        const std::int64_t kind = in.integer(0);
        if (kind == positionRow) {
            sample.standby = in.integer(1) != 0;
            // A primary sends this row too, with its standby columns NULL. Leaving `position`
            // unset there is what makes headlineLagSeconds turn to the senders.
            if (sample.standby) {
                StandbyPosition p;
                p.replayLagBytes = in.optionalInteger(2);
                p.lastReplayAgeSeconds = in.optionalReal(6);
                p.lastReplayTime = in.text(7);
                // The number of streaming receivers comes as text, like everything in that column,
                // hence the comparison with a string.
                p.receiving = in.text(8) != "0";
                sample.position = p;
            }
        } else if (kind == senderRow) {
            WalSender s;
            s.pid = in.integer(1);
            // NULL is kept as nullopt in all these lags, so an unknown lag is never mistaken for a
            // standby that has caught up.
            s.sentLagBytes = in.optionalInteger(2);
            s.writeLagBytes = in.optionalInteger(3);
            s.flushLagBytes = in.optionalInteger(4);
            s.replayLagBytes = in.optionalInteger(5);
            s.writeLagSeconds = in.optionalReal(6);
            s.flushLagSeconds = in.optionalReal(7);
            s.replayLagSeconds = in.optionalReal(8);
            s.application = in.text(9);
            s.client = in.text(10);
            s.state = in.text(11);
            s.syncState = in.text(12);
            sample.senders.push_back(std::move(s));
        } else if (kind == slotRow) {
            ReplicationSlot s;
            s.active = in.integer(1) != 0;
            s.retainedBytes = in.optionalInteger(2);
            // The server's greatest() skips NULLs: with no xmin and a catalog_xmin aged 500 this
            // is 500, and it is nullopt only when the slot holds neither.
            s.xminAge = in.optionalInteger(3);
            // The texts start at index 6, where a sender row carries its write lag; the integer
            // columns before it that a slot does not need are NULL.
            s.name = in.text(6);
            s.type = in.text(7);
            s.database = in.text(8);
            s.walStatus = in.text(9);
            sample.slots.push_back(std::move(s));
        } else {
            return R::failure("row " + std::to_string(row + 1) + ": unknown kind " + std::to_string(kind));
        }
        // One check per row is enough, since the reader keeps its first failure and gives neutral
        // values afterwards.
        if (in.error()) return R::failure(*in.error());
    }
    return R::success(std::move(sample));
}

}  // namespace quillmoor::monitor
