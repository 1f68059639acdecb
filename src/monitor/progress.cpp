// How far the server's long commands have gone, as the progress views report them.
#include "monitor/progress.hpp"

#include <algorithm>

#include "monitor/prologue.hpp"
#include "monitor/row_reader.hpp"
#include "monitor/version.hpp"

namespace quillmoor::monitor {

namespace sys = platform::sys;

namespace {

// Asks the server for its progress views in one statement, turns the rows into a sample, and works
// out the share done and the rate from samples. Each view's SELECT gives the same eight columns,
// UNION ALL stacks them, and the server's clock goes in front, which makes the nine columns
// counted here. The order in the SELECTs, the alias list and the reader's indexes must therefore
// change together. A rate needs an earlier sample, plus a command and the server time from a later
// one.
constexpr int progressColumns = 9;

// A relation is named only in its own database; elsewhere regclass would print a bare number.
std::string relationName(const char* relid) {
    // The argument is pasted in as SQL, and the fragment needs a view aliased p that has a datid.
    // With no ELSE, a relation of another database comes out as NULL.
    return std::string(
               "CASE WHEN p.datid = (SELECT oid FROM pg_database WHERE datname = current_database()) "
               "THEN ") +
           relid + "::regclass::text END";
}

// One SELECT per view, each giving: pid, command, database, relation, phase, done, total, unit.
std::vector<std::string> viewSelects(int serverVersionNum) {
    std::vector<std::string> parts;
    parts.push_back(
        "SELECT p.pid::int8, 'VACUUM', p.datname::text, " + relationName("p.relid") +
        ", p.phase, p.heap_blks_scanned, p.heap_blks_total, 'blocks' FROM pg_stat_progress_vacuum p");
    // An index build counts blocks in some phases and tuples in others. The same test picks done,
    // total and unit, so the three always agree: with no block total and 300 of 1000 tuples, the
    // row reads 300, 1000, 'tuples'.
    parts.push_back("SELECT p.pid::int8, p.command, p.datname::text, " + relationName("p.relid") +
                    ", p.phase, CASE WHEN p.blocks_total > 0 THEN p.blocks_done ELSE p.tuples_done END, "
                    "CASE WHEN p.blocks_total > 0 THEN p.blocks_total ELSE p.tuples_total END, "
                    "CASE WHEN p.blocks_total > 0 THEN 'blocks' ELSE 'tuples' END "
                    "FROM pg_stat_progress_create_index p");
    parts.push_back(
        "SELECT p.pid::int8, p.command, p.datname::text, " + relationName("p.relid") +
        ", p.phase, p.heap_blks_scanned, p.heap_blks_total, 'blocks' FROM pg_stat_progress_cluster p");
    const ServerFeatures has = featuresOf(serverVersionNum);
    if (has.progressAnalyze)
        parts.push_back("SELECT p.pid::int8, 'ANALYZE', p.datname::text, " + relationName("p.relid") +
                        ", p.phase, p.sample_blks_scanned, p.sample_blks_total, 'blocks' "
                        "FROM pg_stat_progress_analyze p");
    // This view has no database or relation, hence the typed NULLs. The total is NULL when the
    // server made no estimate, and becomes 0, which stands for unknown.
    if (has.progressBasebackup)
        parts.push_back(
            "SELECT p.pid::int8, 'BASE BACKUP', NULL::text, NULL::text, p.phase, p.backup_streamed, "
            "coalesce(p.backup_total, 0), 'bytes' FROM pg_stat_progress_basebackup p");
    // The byte total is 0 when the source is not a file. The row then counts tuples against a
    // total of 0, so it has a rate but no share. The view has no phase.
    if (has.progressCopy)
        parts.push_back(
            "SELECT p.pid::int8, p.command || ' ' || p.type, p.datname::text, " + relationName("p.relid") +
            ", NULL::text, CASE WHEN p.bytes_total > 0 THEN p.bytes_processed ELSE p.tuples_processed "
            "END, p.bytes_total, CASE WHEN p.bytes_total > 0 THEN 'bytes' ELSE 'tuples' END "
            "FROM pg_stat_progress_copy p");
    return parts;
}

}  // namespace

std::string progressStatement(int serverVersionNum, std::chrono::milliseconds timeout) {
    // The clock comes on a row of its own when nothing runs, so that rates always have a start.
    std::string sql =
        prologue(timeout) +
        "SELECT e.t, v.* FROM (SELECT extract(epoch FROM statement_timestamp())::float8::text) e(t) "
        "LEFT JOIN (";
    // Three views are added for every version, so the list is never empty and the join always has
    // a SELECT inside.
    const auto parts = viewSelects(serverVersionNum);
    for (std::size_t i = 0; i < parts.size(); ++i) sql += (i ? " UNION ALL " : "") + parts[i];
    // Column 1 is the clock, so ordering by 2 orders by pid.
    return sql + ") v(pid, command, database, relation, phase, done, total, unit) ON true ORDER BY 2";
}

sys::Result<ProgressSample> sampleProgress(const Exec& exec, int serverVersionNum,
                                           std::chrono::milliseconds timeout) {
    using R = sys::Result<ProgressSample>;
    auto result = exec(progressStatement(serverVersionNum, timeout));
    if (!result) return R::failure(result.error());
    const auto& rows = result.value();
    // Checked before any cell is read, since the indexes 0 to 8 below rely on it.
    if (rows.columnCount() != progressColumns)
        return R::failure("the progress sample has " + std::to_string(rows.columnCount()) + " columns, not " +
                          std::to_string(progressColumns));
    ProgressSample sample;
    for (int row = 0; row < rows.rowCount(); ++row) {
        RowReader in(rows, row);
        sample.serverEpochSeconds = in.optionalReal(0).value_or(0);
        // A NULL pid marks the row that carries only the clock. It leaves the loop body early, so
        // it needs its own error check.
        if (rows.isNull(row, 1)) {
            if (in.error()) return R::failure(*in.error());
            continue;
        }
        Progress p;
        p.pid = in.integer(1);
        p.command = in.text(2);
        p.database = in.text(3);
        p.relation = in.text(4);
        p.phase = in.text(5);
        p.done = in.optionalInteger(6).value_or(0);
        p.total = in.optionalInteger(7).value_or(0);
        p.unit = in.text(8);
        // Looked at once after the row's last cell and before the row is kept, so one bad cell
        // fails the whole sample.
        if (in.error()) return R::failure(*in.error());
        sample.commands.push_back(std::move(p));
    }
    return R::success(std::move(sample));
}

std::optional<double> fractionDone(const Progress& p) {
    // An unknown total is 0, so this also keeps the division below from dividing by zero.
    if (p.total <= 0 || p.done < 0) return std::nullopt;
    return std::min(1.0, static_cast<double>(p.done) / static_cast<double>(p.total));
}

std::optional<double> progressRate(const ProgressSample& previous, double nowEpochSeconds,
                                   const Progress& p) {
    const double seconds = nowEpochSeconds - previous.serverEpochSeconds;
    if (!(seconds > 0)) return std::nullopt;
    for (const auto& before : previous.commands) {
        // The unit must match too: an index build that went from blocks to tuples would otherwise
        // have one subtracted from the other. The phase is not compared, so a rate can span a
        // change of phase.
        if (before.pid != p.pid || before.command != p.command || before.unit != p.unit) continue;
        if (p.done < before.done) return std::nullopt;
        // From 100 to 500 blocks in 10 seconds gives 40 per second.
        return (static_cast<double>(p.done) - static_cast<double>(before.done)) / seconds;
    }
    return std::nullopt;
}

}  // namespace quillmoor::monitor
