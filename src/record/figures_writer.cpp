// Writing the other tabs' figures of a sample into a recording.
#include "record/figures_writer.hpp"

#include <sqlite3.h>

namespace quillmoor::record {

namespace {

// Booleans are stored as 1 or 0, and the reader takes anything but 0 as true.
std::int64_t flag(bool b) { return b ? 1 : 0; }

}  // namespace

// What makes two readings the same statement, for the writer's comparison and the reader's
// rebuilding alike. User name, database name and query text are left out, so a change in one of
// them is a new row of the same statement. The order of the parts matters: statement_ends is bound
// and read back by position.
StatementKey statementKey(const monitor::StatementStat& s) {
    return {s.queryId, s.userId, s.databaseId, s.topLevel};
}

// The tables must exist by now, since SQLite cannot prepare an insert into a missing one. Each
// statement is prepared once and reused for every row, its ?n numbers matching the bind calls
// below. The dictionaries are held by reference and must outlive the writer.
FiguresWriter::FiguresWriter(sqlite3* db, Dictionary& names, Dictionary& texts)
    : names_(names), texts_(texts) {
    tabSample_ = std::make_unique<Statement>(
        db,
        "INSERT INTO tab_samples (sample, locks, statements, progress, replication, wraparound, "
        "statements_epoch, statements_limit, statements_note, progress_epoch) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    error_ = std::make_unique<Statement>(db, "INSERT INTO tab_errors (sample, error) VALUES (?1, ?2)");
    lock_ = std::make_unique<Statement>(
        db,
        "INSERT INTO locks (sample, pid, mode, object, granted, waiting_s) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    statement_ = std::make_unique<Statement>(
        db,
        "INSERT INTO statements (sample, query_id, user_id, database_id, top_level, user, database, query, "
        "calls, total_ms, rows, shared_hit, shared_read, temp_blocks) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)");
    statementEnd_ = std::make_unique<Statement>(
        db,
        "INSERT INTO statement_ends (sample, query_id, user_id, database_id, top_level) "
        "VALUES (?1, ?2, ?3, ?4, ?5)");
    progress_ = std::make_unique<Statement>(
        db,
        "INSERT INTO progress (sample, pid, command, database, relation, phase, done, total, unit) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    replication_ = std::make_unique<Statement>(
        db,
        "INSERT INTO replication (sample, standby, has_position, replay_lag_bytes, last_replay_age_s, "
        "last_replay_time, receiving) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    sender_ = std::make_unique<Statement>(
        db,
        "INSERT INTO wal_senders (sample, pid, application, client, state, sync_state, sent_lag_bytes, "
        "write_lag_bytes, flush_lag_bytes, replay_lag_bytes, write_lag_s, flush_lag_s, replay_lag_s) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
    slot_ = std::make_unique<Statement>(
        db,
        "INSERT INTO replication_slots (sample, name, type, database, active, retained_bytes, wal_status, "
        "xmin_age) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    wraparound_ = std::make_unique<Statement>(
        db,
        "INSERT INTO wraparound (sample, freeze_max_age, oldest_backend_xmin_age, oldest_backend_pid, "
        "oldest_slot_xmin_age, oldest_slot, oldest_prepared_age) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    age_ = std::make_unique<Statement>(
        db, "INSERT INTO xid_ages (sample, is_table, name, age) VALUES (?1, ?2, ?3, ?4)");
}

bool FiguresWriter::prepared() const {
    for (const auto* s :
         {tabSample_.get(), lock_.get(), statement_.get(), statementEnd_.get(), progress_.get(),
          replication_.get(), sender_.get(), slot_.get(), wraparound_.get(), age_.get()})
        if (!s->prepared()) return false;
    return true;
}

// Returns an id that can sit inside a chain of binds. A failed lookup gives 0 and sets
// lookupFailed_, so callers test that flag after binding and before running; otherwise a row
// pointing at id 0 would be stored.
std::int64_t FiguresWriter::name(const std::string& value) {
    const auto id = names_.id(value);
    if (!id) lookupFailed_ = true;
    return id.value_or(0);
}

// As name, but for the long strings: queries, notes and errors.
std::int64_t FiguresWriter::text(const std::string& value) {
    const auto id = texts_.id(value);
    if (!id) lookupFailed_ = true;
    return id.value_or(0);
}

// Writes one sample's rows and stops at the first failure with false; rows already inserted are
// not taken back here. Samples must come in order and without omissions, because statements are
// stored as changes from the call before.
bool FiguresWriter::write(std::int64_t sample, const monitor::TabFigures* f) {
    // Cleared for each sample, so that one failed lookup does not fail the samples after it.
    lookupFailed_ = false;
    // A sample without statements breaks the run, just as the reader sees it when it works out
    // runStart.
    if (f == nullptr || !f->statements) {
        // The next reading has nothing to be a change from.
        statements_.clear();
        statementsBefore_ = false;
    }
    // Must stay below the reset. If a null sample 4 returned first, sample 5 would be compared
    // with 3 and leave out the statements that had not moved, while the reader starts a new run at
    // 5 and would not find them.
    if (f == nullptr) return true;
    // Stays NULL for an empty note, which then takes no row among the texts.
    std::optional<std::int64_t> note;
    if (!f->statementsNote.empty()) note = text(f->statementsNote);
    // The flags record that a figure was read even if it holds no rows, which is how the reader
    // tells an empty list from a tab that was not read. The two epochs and the limit live here as
    // well, as they belong to the reading and not to a row.
    tabSample_->bind(1, sample)
        .bind(2, flag(f->locks.has_value()))
        .bind(3, flag(f->statements.has_value()))
        .bind(4, flag(f->progress.has_value()))
        .bind(5, flag(f->replication.has_value()))
        .bind(6, flag(f->wraparound.has_value()))
        .bind(7, f->statements ? std::optional<double>(f->statements->serverEpochSeconds) : std::nullopt)
        .bind(8, f->statements ? std::optional<std::int64_t>(static_cast<std::int64_t>(f->statements->limit))
                               : std::nullopt)
        .bind(9, note)
        .bind(10, f->progress ? std::optional<double>(f->progress->serverEpochSeconds) : std::nullopt);
    if (lookupFailed_ || tabSample_->run() != SQLITE_OK) return false;
    // Inserted in list order, which the reader restores by rowid; the same holds for locks,
    // progress, senders, slots and ages.
    for (const auto& e : f->errors) {
        error_->bind(1, sample).bind(2, text(e));
        if (lookupFailed_ || error_->run() != SQLITE_OK) return false;
    }
    if (f->locks)
        for (const auto& l : *f->locks) {
            lock_->bind(1, sample)
                .bind(2, l.pid)
                .bind(3, name(l.mode))
                .bind(4, name(l.object))
                .bind(5, flag(l.granted))
                .bind(6, l.waitingSeconds);
            if (lookupFailed_ || lock_->run() != SQLITE_OK) return false;
        }
    if (f->statements && !writeStatements(sample, *f->statements)) return false;
    if (f->progress)
        for (const auto& p : f->progress->commands) {
            progress_->bind(1, sample)
                .bind(2, p.pid)
                .bind(3, name(p.command))
                .bind(4, name(p.database))
                .bind(5, name(p.relation))
                .bind(6, name(p.phase))
                .bind(7, p.done)
                .bind(8, p.total)
                .bind(9, name(p.unit));
            if (lookupFailed_ || progress_->run() != SQLITE_OK) return false;
        }
    if (f->replication && !writeReplication(sample, *f->replication)) return false;
    if (f->wraparound && !writeWraparound(sample, *f->wraparound)) return false;
    return true;
}

// Stores only what changed since the previous reading. If A goes from 100 to 130 calls while B and
// C stay the same, one row is written, for A. If C is then missing from the next reading, it gets
// a row in statement_ends. The first reading of a run is written whole. The list's order is not
// stored; the reader sorts by total time.
bool FiguresWriter::writeStatements(std::int64_t sample, const monitor::StatementsSample& statements) {
    std::map<StatementKey, monitor::StatementStat> now;
    for (const auto& s : statements.statements) {
        const StatementKey key = statementKey(s);
        const auto before = statements_.find(key);
        // Comparing with the last reading alone is enough: statements_ also holds the values of
        // statements that were skipped, so an unmoved one still has its latest figures there.
        if (!statementsBefore_ || before == statements_.end() || !(before->second == s)) {
            statement_->bind(1, sample)
                .bind(2, s.queryId)
                .bind(3, s.userId)
                .bind(4, s.databaseId)
                .bind(5, flag(s.topLevel))
                .bind(6, name(s.user))
                .bind(7, name(s.database))
                .bind(8, text(s.query))
                .bind(9, s.calls)
                .bind(10, s.totalMs)
                .bind(11, s.rows)
                .bind(12, s.sharedHit)
                .bind(13, s.sharedRead)
                .bind(14, s.tempBlocks);
            if (lookupFailed_ || statement_->run() != SQLITE_OK) return false;
        }
        // Entered whether or not a row was written; otherwise an unmoved statement would be taken
        // for one that ended.
        now.emplace(key, s);
    }
    if (statementsBefore_)
        for (const auto& [key, s] : statements_)
            if (!now.count(key)) {
                // The tuple's parts go in the order statementKey gives them. No dictionary lookup
                // is involved, so the result of run is the only check needed.
                statementEnd_->bind(1, sample)
                    .bind(2, std::get<0>(key))
                    .bind(3, std::get<1>(key))
                    .bind(4, std::get<2>(key))
                    .bind(5, flag(std::get<3>(key)));
                if (statementEnd_->run() != SQLITE_OK) return false;
            }
    // Replaced only after every row and end has been written, so a failure above leaves the former
    // reading in place for comparison.
    statements_ = std::move(now);
    statementsBefore_ = true;
    return true;
}

bool FiguresWriter::writeReplication(std::int64_t sample, const monitor::ReplicationSample& r) {
    const monitor::StandbyPosition none;
    // Without a position the defaults of none are bound, and has_position 0 tells the reader to
    // ignore them. Both branches are const lvalues of one type, so p refers to the original and
    // nothing is copied.
    const auto& p = r.position ? *r.position : none;
    replication_->bind(1, sample)
        .bind(2, flag(r.standby))
        .bind(3, flag(r.position.has_value()))
        .bind(4, p.replayLagBytes)
        .bind(5, p.lastReplayAgeSeconds)
        .bind(6, name(p.lastReplayTime))
        .bind(7, flag(p.receiving));
    if (lookupFailed_ || replication_->run() != SQLITE_OK) return false;
    for (const auto& w : r.senders) {
        // The lags are bound as they are, so an unknown one is stored as NULL and not as 0.
        sender_->bind(1, sample)
            .bind(2, w.pid)
            .bind(3, name(w.application))
            .bind(4, name(w.client))
            .bind(5, name(w.state))
            .bind(6, name(w.syncState))
            .bind(7, w.sentLagBytes)
            .bind(8, w.writeLagBytes)
            .bind(9, w.flushLagBytes)
            .bind(10, w.replayLagBytes)
            .bind(11, w.writeLagSeconds)
            .bind(12, w.flushLagSeconds)
            .bind(13, w.replayLagSeconds);
        if (lookupFailed_ || sender_->run() != SQLITE_OK) return false;
    }
    for (const auto& s : r.slots) {
        slot_->bind(1, sample)
            .bind(2, name(s.name))
            .bind(3, name(s.type))
            .bind(4, name(s.database))
            .bind(5, flag(s.active))
            .bind(6, s.retainedBytes)
            .bind(7, name(s.walStatus))
            .bind(8, s.xminAge);
        if (lookupFailed_ || slot_->run() != SQLITE_OK) return false;
    }
    return true;
}

// The single figures take one row in wraparound, the ages one row each in xid_ages.
bool FiguresWriter::writeWraparound(std::int64_t sample, const monitor::WraparoundSample& w) {
    wraparound_->bind(1, sample)
        .bind(2, w.freezeMaxAge)
        .bind(3, w.oldestBackendXminAge)
        .bind(4, w.oldestBackendPid)
        .bind(5, w.oldestSlotXminAge)
        .bind(6, name(w.oldestSlot))
        .bind(7, w.oldestPreparedAge);
    if (lookupFailed_ || wraparound_->run() != SQLITE_OK) return false;
    for (const auto* list : {&w.databases, &w.tables})
        for (const auto& a : *list) {
            // Both lists share one table, and the address of the list being walked tells which it
            // is: databases get is_table 0, tables get 1. The reader sorts them back into their
            // lists by that flag.
            age_->bind(1, sample).bind(2, flag(list == &w.tables)).bind(3, name(a.name)).bind(4, a.age);
            if (lookupFailed_ || age_->run() != SQLITE_OK) return false;
        }
    return true;
}

}  // namespace quillmoor::record
