// What the server spends its time on: the top statements of pg_stat_statements and their rates.
#include "monitor/statements.hpp"

#include <algorithm>
#include <map>
#include <tuple>

#include "monitor/outside_text.hpp"
#include "monitor/prologue.hpp"
#include "monitor/row_reader.hpp"
#include "monitor/version.hpp"

namespace quillmoor::monitor {

namespace sys = platform::sys;

namespace {

// Finds out whether pg_stat_statements can be read, takes samples of its costliest statements and
// turns two samples into per-second rates. findStatementsSource has to run first, because
// sampleStatements refuses any source that is not Ready and the query needs the schema found
// there. Each sample is decoded by column position, so the select list in topStatementsStatement
// and the reads in sampleStatements must change together. statementRates talks to no server: it
// compares two samples the caller has kept, and nothing is remembered between calls.
constexpr int statementColumns = 15;

// A name from the catalog written as an identifier: it can hold any character.
std::string quotedIdentifier(const std::string& name) {
    std::string out = "\"";
    // A double quote inside the name is doubled so that it cannot end the identifier early: a"b
    // becomes "a""b".
    for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

using Key = std::tuple<std::int64_t, std::int64_t, std::int64_t, bool>;
// The counters are kept apart per user, database and nesting level, so the query id alone would
// pair one user's figures with another's.
Key keyOf(const StatementStat& s) { return {s.queryId, s.userId, s.databaseId, s.topLevel}; }

}  // namespace

// Both answers are scalar expressions without an outer FROM, so one row comes back even when the
// extension is absent; the schema is then null. Passing true to current_setting makes an unknown
// setting null instead of an error.
std::string statementsSourceStatement(std::chrono::milliseconds timeout) {
    // The extension's setting exists only once its library is loaded at server start; reading
    // its view before that fails, so this is asked first.
    return prologue(timeout) +
           "SELECT (SELECT n.nspname::text FROM pg_extension e JOIN pg_namespace n ON n.oid = e.extnamespace "
           "WHERE e.extname = 'pg_stat_statements'), "
           "(current_setting('pg_stat_statements.max', true) IS NOT NULL)::int::int8";
}

sys::Result<StatementsSource> findStatementsSource(const Exec& exec, std::chrono::milliseconds timeout) {
    using R = sys::Result<StatementsSource>;
    auto result = exec(statementsSourceStatement(timeout));
    if (!result) return R::failure(result.error());
    const auto& rows = result.value();
    if (rows.rowCount() != 1 || rows.columnCount() != 2)
        return R::failure("the statements check gave no row");
    RowReader in(rows, 0);
    StatementsSource source;
    source.schema = in.text(0);
    const bool loaded = in.integer(1) != 0;
    if (in.error()) return R::failure(*in.error());
    // Taken from the raw cell, since a null schema is what marks a missing extension.
    const bool installed = !rows.isNull(0, 0);
    // A missing extension outranks the loaded flag: a null schema with flag 1 is still
    // NotInstalled, because a loaded library offers no function to call until the extension is
    // created here.
    source.state = !installed ? StatementsSource::State::NotInstalled
                   : loaded   ? StatementsSource::State::Ready
                              : StatementsSource::State::NotLoaded;
    return R::success(std::move(source));
}

std::string statementsAdvice(const StatementsSource& source) {
    switch (source.state) {
        case StatementsSource::State::Ready:
            return "";
        case StatementsSource::State::NotLoaded:
            return "pg_stat_statements is not loaded: add it to shared_preload_libraries and restart the "
                   "server";
        case StatementsSource::State::NotInstalled:
            break;
    }
    return "pg_stat_statements is not installed in this database: CREATE EXTENSION pg_stat_statements "
           "(with the library in shared_preload_libraries)";
}

std::string topStatementsStatement(const StatementsSource& source, int serverVersionNum, std::size_t limit,
                                   std::size_t textLimit, std::chrono::milliseconds timeout, bool withTexts) {
    const ServerFeatures has = featuresOf(serverVersionNum);
    // The same expression is selected and sorted by, so the rows kept by LIMIT are those with the
    // highest reported time.
    const std::string total = has.statementsExecTime ? "s.total_exec_time" : "s.total_time";
    const std::string topLevel = has.statementsTopLevel ? "s.toplevel::int::int8" : "1::int8";
    // The left joins keep statements whose role or database has since been dropped; their names
    // come back null. Without texts a typed null holds the place of column 7, so later positions
    // do not shift. Both limits are raised to at least 1.
    return prologue(timeout) + "SELECT extract(epoch FROM statement_timestamp())::float8::text, s.queryid, " +
           "s.userid::int8, s.dbid::int8, " + topLevel + ", r.rolname::text, d.datname::text, " +
           (withTexts ? asBytes("left(s.query, " + std::to_string(std::max<std::size_t>(1, textLimit)) + ")")
                      : std::string("NULL::bytea")) +
           ", s.calls, " + total +
           "::text, s.rows, s.shared_blks_hit, s.shared_blks_read, s.temp_blks_read + s.temp_blks_written, "
           "NULL::int8 FROM " +
           quotedIdentifier(source.schema) + ".pg_stat_statements(" + (withTexts ? "true" : "false") +
           ") s LEFT JOIN pg_roles r ON r.oid = s.userid "
           "LEFT JOIN pg_database d ON d.oid = s.dbid ORDER BY " +
           total + " DESC LIMIT " + std::to_string(std::max<std::size_t>(1, limit));
}

sys::Result<StatementsSample> sampleStatements(const Exec& exec, const StatementsSource& source,
                                               int serverVersionNum, std::size_t limit,
                                               std::chrono::milliseconds timeout) {
    using R = sys::Result<StatementsSample>;
    if (source.state != StatementsSource::State::Ready) return R::failure(statementsAdvice(source));
    auto result = exec(topStatementsStatement(source, serverVersionNum, limit, 2000, timeout, true));
    // The extension converts every text to this database's encoding and fails the whole reading
    // on one it cannot (a statement of a SQL_ASCII database holding \xff): the figures then come
    // without the texts rather than not at all.
    const bool textsUnreadable = !result && result.fault().sqlstate.rfind("22", 0) == 0;
    if (textsUnreadable)
        result = exec(topStatementsStatement(source, serverVersionNum, limit, 2000, timeout, false));
    if (!result) return R::failure(result.error());
    const auto& rows = result.value();
    if (rows.columnCount() != statementColumns)
        return R::failure("the statements sample has " + std::to_string(rows.columnCount()) +
                          " columns, not " + std::to_string(statementColumns));
    StatementsSample sample;
    sample.limit = limit;
    for (int row = 0; row < rows.rowCount(); ++row) {
        RowReader in(rows, row);
        sample.serverEpochSeconds = in.optionalReal(0).value_or(0);
        StatementStat s;
        // The server hides the query id of other users' statements from a role without the right
        // to see them; such a null becomes 0.
        s.queryId = in.optionalInteger(1).value_or(0);
        s.userId = in.integer(2);
        s.databaseId = in.integer(3);
        s.topLevel = in.integer(4) != 0;
        s.user = in.text(5);
        s.database = in.text(6);
        s.query = textsUnreadable ? "(text not readable in this database's encoding)" : in.bytes(7);
        s.calls = in.integer(8);
        s.totalMs = in.optionalReal(9).value_or(0);
        s.rows = in.integer(10);
        s.sharedHit = in.integer(11);
        s.sharedRead = in.integer(12);
        s.tempBlocks = in.integer(13);
        // One check after all the reads covers the row, and a single bad row fails the whole
        // sample instead of leaving a gap in it.
        if (in.error()) return R::failure(*in.error());
        sample.statements.push_back(std::move(s));
    }
    return R::success(std::move(sample));
}

std::vector<StatementRate> statementRates(const StatementsSample& previous, const StatementsSample& current) {
    std::vector<StatementRate> out;
    const double seconds = current.serverEpochSeconds - previous.serverEpochSeconds;
    // Written as a negation so that NaN is turned away along with a zero or backward step of the
    // server's clock; the divisions below rely on it.
    if (!(seconds > 0)) return out;
    // The map points into previous.statements, which must stay unchanged while it is in use.
    std::map<Key, const StatementStat*> before;
    for (const auto& s : previous.statements) before[keyOf(s)] = &s;
    // With a limit of 50, 30 rows are the whole list, so a newcomer really started from zero. With
    // 50 rows it may merely have ranked too low, and its full totals would pass for one interval's
    // work.
    const bool previousWhole = previous.statements.size() < previous.limit;
    const StatementStat zero;
    for (const auto& s : current.statements) {
        const auto found = before.find(keyOf(s));
        if (found == before.end() && !previousWhole) continue;
        const StatementStat& b = found == before.end() ? zero : *found->second;
        // One falling counter is enough to drop the statement, as the others can no longer be
        // compared with their earlier values either.
        if (s.calls < b.calls || s.totalMs < b.totalMs || s.rows < b.rows || s.sharedHit < b.sharedHit ||
            s.sharedRead < b.sharedRead || s.tempBlocks < b.tempBlocks)
            continue;
        // In floating point: counters are the server's and may be anything, so never a signed
        // difference that could wrap.
        const auto change = [](std::int64_t later, std::int64_t earlier) {
            return static_cast<double>(later) - static_cast<double>(earlier);
        };
        StatementRate r;
        r.now = s;
        const double calls = change(s.calls, b.calls);
        r.callsPerSecond = calls / seconds;
        r.timeMsPerSecond = (s.totalMs - b.totalMs) / seconds;
        // If calls go from 10 to 14 and time from 100 to 180 ms within 2 seconds, that is 2 calls
        // and 40 ms per second, with a mean of 20 ms. Without new calls the mean stays empty,
        // avoiding a division by zero.
        if (calls > 0) r.meanMs = (s.totalMs - b.totalMs) / calls;
        r.rowsPerSecond = change(s.rows, b.rows) / seconds;
        r.hitPerSecond = change(s.sharedHit, b.sharedHit) / seconds;
        r.readPerSecond = change(s.sharedRead, b.sharedRead) / seconds;
        r.tempPerSecond = change(s.tempBlocks, b.tempBlocks) / seconds;
        out.push_back(std::move(r));
    }
    // Being stable, the sort leaves statements with equal rates, such as idle ones at 0, in the
    // order of the current sample.
    std::stable_sort(out.begin(), out.end(), [](const StatementRate& a, const StatementRate& b) {
        return a.timeMsPerSecond > b.timeMsPerSecond;
    });
    return out;
}

}  // namespace quillmoor::monitor
