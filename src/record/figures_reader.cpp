// Reading the other tabs' figures back from a recording.
#include "record/figures_reader.hpp"

#include <sqlite3.h>

#include <algorithm>

namespace quillmoor::record {

namespace {

// Values a table holds as ids: every one of them, read once.
std::map<std::int64_t, std::string> readAll(sqlite3* db, const char* sql, int& rc) {
    // Ids map to their strings here so that rows can be resolved in memory instead of by a join in
    // each query. rc is shared with the caller; an unprepared statement is turned into
    // SQLITE_ERROR, since otherwise it would look like an empty table.
    std::map<std::int64_t, std::string> out;
    Statement st(db, sql);
    while (st.step(&rc)) out.emplace(st.integer(0), st.text(1));
    if (!st.prepared()) rc = SQLITE_ERROR;
    return out;
}

// Keeps SQL NULL apart from a stored 0: a lag of 0 s was measured, a NULL one was not known.
std::optional<double> realOrNone(const Statement& st, int column) {
    return st.isNull(column) ? std::nullopt : std::optional<double>(st.real(column));
}

std::optional<std::int64_t> integerOrNone(const Statement& st, int column) {
    return st.isNull(column) ? std::nullopt : std::optional<std::int64_t>(st.integer(column));
}

}  // namespace

// The id tables come first because the rows below hold only ids, then the tab_samples rows, on
// which the errors and the statement runs depend. Call it once per reader: nothing is cleared, so
// a second load would append every list again.
bool FiguresReader::load(sqlite3* db, const std::vector<std::int64_t>& ids, std::string& error) {
    int rc = 0;
    const auto names = readAll(db, "SELECT id, name FROM names", rc);
    // Texts are shared with other tables of the recording, so only the ids that statements, notes
    // and errors refer to are fetched.
    const auto texts = readAll(
        db,
        "SELECT id, text FROM texts WHERE id IN (SELECT query FROM statements UNION SELECT statements_note "
        "FROM tab_samples UNION SELECT error FROM tab_errors)",
        rc);
    // An id without a row reads as an empty string and does not fail the load.
    const auto name = [&names](const Statement& st, int column) {
        const auto it = names.find(st.integer(column));
        return it == names.end() ? std::string() : it->second;
    };
    // Unlike a name, a text may be NULL: the writer stores no id for an empty note, and it comes
    // back as an empty string here.
    const auto text = [&texts](const Statement& st, int column) {
        const auto it = st.isNull(column) ? texts.end() : texts.find(st.integer(column));
        return it == texts.end() ? std::string() : it->second;
    };
    {
        Statement st(db,
                     "SELECT sample, locks, statements, progress, replication, wraparound, statements_epoch, "
                     "statements_limit, statements_note, progress_epoch FROM tab_samples");
        while (st.step(&rc)) {
            TabRow& r = tabs_[st.integer(0)];
            r.locks = st.integer(1) != 0;
            r.statements = st.integer(2) != 0;
            r.progress = st.integer(3) != 0;
            r.replication = st.integer(4) != 0;
            r.wraparound = st.integer(5) != 0;
            r.statementsEpoch = st.real(6);
            // Clamped before the cast, as a negative value would wrap to a huge size_t: -1 becomes
            // 0.
            r.limit = static_cast<std::size_t>(std::max<std::int64_t>(st.integer(7), 0));
            r.note = text(st, 8);
            r.progressEpoch = st.real(9);
        }
        // Read after the samples, because an error is attached only to a sample already in tabs_.
        // Rowid order gives back the order in which the errors were written.
        Statement errors(db, "SELECT sample, error FROM tab_errors ORDER BY rowid");
        while (errors.step(&rc))
            if (const auto it = tabs_.find(errors.integer(0)); it != tabs_.end())
                it->second.errors.push_back(text(errors, 1));
    }
    // A reading of the statements continues the one of the sample before, when that one read
    // them too; otherwise it was written whole.
    std::int64_t runStart = 0;
    // The row of the sample just before, or null when that sample has none. ids must therefore
    // include the samples that read no tabs: with readings at 1, 2, 3 and 5 and nothing at 4,
    // samples 1 to 3 get runStart 1 and sample 5 gets 5. Were 4 left out of ids, 5 would join the
    // run of 1 and inherit statements that had gone.
    const TabRow* before = nullptr;
    for (const std::int64_t id : ids) {
        const auto it = tabs_.find(id);
        TabRow* row = it == tabs_.end() ? nullptr : &it->second;
        if (row && row->statements) row->runStart = runStart = before && before->statements ? runStart : id;
        before = row;
    }
    {
        Statement st(db, "SELECT sample, pid, mode, object, granted, waiting_s FROM locks ORDER BY rowid");
        while (st.step(&rc))
            locks_[st.integer(0)].push_back(
                {st.integer(1), name(st, 2), name(st, 3), st.integer(4) != 0, realOrNone(st, 5)});
    }
    {
        Statement st(
            db,
            "SELECT sample, query_id, user_id, database_id, top_level, user, database, query, calls, "
            "total_ms, rows, shared_hit, shared_read, temp_blocks FROM statements ORDER BY sample");
        while (st.step(&rc)) {
            // Rows arrive by ascending sample, so each key's vector ends up sorted, which the
            // binary search in statementsAt relies on.
            StatementRow r;
            r.sample = st.integer(0);
            // Filled by position: the column order of the query and the field order of
            // StatementStat have to change together.
            r.stat = {st.integer(1),  st.integer(2),  st.integer(3), st.integer(4) != 0, name(st, 5),
                      name(st, 6),    text(st, 7),    st.integer(8), st.real(9),         st.integer(10),
                      st.integer(11), st.integer(12), st.integer(13)};
            statements_[statementKey(r.stat)].push_back(std::move(r));
        }
        // Sorted by sample for the same reason as the rows: statementsAt searches these lists too.
        Statement ends(
            db,
            "SELECT sample, query_id, user_id, database_id, top_level FROM statement_ends ORDER BY sample");
        while (ends.step(&rc))
            statementEnds_[{ends.integer(1), ends.integer(2), ends.integer(3), ends.integer(4) != 0}]
                .push_back(ends.integer(0));
    }
    {
        Statement st(
            db,
            "SELECT sample, pid, command, database, relation, phase, done, total, unit FROM progress "
            "ORDER BY rowid");
        while (st.step(&rc))
            progress_[st.integer(0)].push_back({st.integer(1), name(st, 2), name(st, 3), name(st, 4),
                                                name(st, 5), st.integer(6), st.integer(7), name(st, 8)});
    }
    {
        Statement st(db,
                     "SELECT sample, standby, has_position, replay_lag_bytes, last_replay_age_s, "
                     "last_replay_time, receiving FROM replication");
        while (st.step(&rc)) {
            monitor::ReplicationSample& r = replication_[st.integer(0)];
            r.standby = st.integer(1) != 0;
            // has_position decides, not the values: a position whose lag and age are both NULL is
            // still a position.
            if (st.integer(2) != 0)
                r.position = monitor::StandbyPosition{integerOrNone(st, 3), realOrNone(st, 4), name(st, 5),
                                                      st.integer(6) != 0};
        }
        Statement senders(db,
                          "SELECT sample, pid, application, client, state, sync_state, sent_lag_bytes, "
                          "write_lag_bytes, flush_lag_bytes, replay_lag_bytes, write_lag_s, flush_lag_s, "
                          "replay_lag_s FROM wal_senders ORDER BY rowid");
        while (senders.step(&rc))
            replication_[senders.integer(0)].senders.push_back(
                {senders.integer(1), name(senders, 2), name(senders, 3), name(senders, 4), name(senders, 5),
                 integerOrNone(senders, 6), integerOrNone(senders, 7), integerOrNone(senders, 8),
                 integerOrNone(senders, 9), realOrNone(senders, 10), realOrNone(senders, 11),
                 realOrNone(senders, 12)});
        Statement slots(
            db,
            "SELECT sample, name, type, database, active, retained_bytes, wal_status, xmin_age FROM "
            "replication_slots ORDER BY rowid");
        while (slots.step(&rc))
            replication_[slots.integer(0)].slots.push_back({name(slots, 1), name(slots, 2), name(slots, 3),
                                                            slots.integer(4) != 0, integerOrNone(slots, 5),
                                                            name(slots, 6), integerOrNone(slots, 7)});
    }
    {
        Statement st(db,
                     "SELECT sample, freeze_max_age, oldest_backend_xmin_age, oldest_backend_pid, "
                     "oldest_slot_xmin_age, oldest_slot, oldest_prepared_age FROM wraparound");
        while (st.step(&rc)) {
            // One entry per sample, filled from two tables: the single figures here, the database
            // and table ages below.
            monitor::WraparoundSample& w = wraparound_[st.integer(0)];
            w.freezeMaxAge = st.integer(1);
            w.oldestBackendXminAge = integerOrNone(st, 2);
            w.oldestBackendPid = st.integer(3);
            w.oldestSlotXminAge = integerOrNone(st, 4);
            w.oldestSlot = name(st, 5);
            w.oldestPreparedAge = integerOrNone(st, 6);
        }
        Statement ages(db, "SELECT sample, is_table, name, age FROM xid_ages ORDER BY rowid");
        while (ages.step(&rc)) {
            monitor::WraparoundSample& w = wraparound_[ages.integer(0)];
            (ages.integer(1) != 0 ? w.tables : w.databases).push_back({name(ages, 2), ages.integer(3)});
        }
    }
    // A failed load leaves whatever was read so far in the maps, so the reader is to be used only
    // after true.
    if (rc != 0) {
        error = lastError(db);
        return false;
    }
    return true;
}

// Rebuilds the full list from the changes: for each key, the latest row at or before id counts,
// unless it lies before the run or the statement ended since. With rows for key A at 1, 2, 3 and
// 5, and for key B at 1 and 5 with an end at 3, sample 3 gives A's row of 3 and no B, while sample
// 2 still gives B's row of 1.
std::vector<monitor::StatementStat> FiguresReader::statementsAt(std::int64_t id,
                                                                std::int64_t runStart) const {
    std::vector<monitor::StatementStat> out;
    for (const auto& [key, rows] : statements_) {
        const auto row = std::upper_bound(rows.begin(), rows.end(), id,
                                          [](std::int64_t v, const StatementRow& r) { return v < r.sample; });
        // The statement was first written after this sample.
        if (row == rows.begin()) continue;
        const StatementRow& last = *std::prev(row);
        // No end is written across a gap, so the run start has to exclude these: a statement last
        // written at 3 is absent from a run that starts at 5.
        if (last.sample < runStart) continue;  // of an earlier reading, not carried into this one
        if (const auto e = statementEnds_.find(key); e != statementEnds_.end()) {
            const auto end = std::upper_bound(e->second.begin(), e->second.end(), id);
            // Only an end later than the last row hides the statement. One that ended at 3 and was
            // written again at 4 is present from 4 on.
            if (end != e->second.begin() && *std::prev(end) > last.sample) continue;
        }
        out.push_back(last.stat);
    }
    // In the order the server gave them: the most total time first.
    std::stable_sort(out.begin(), out.end(),
                     [](const monitor::StatementStat& a, const monitor::StatementStat& b) {
                         // Equal totals stay in key order, because out was filled from a map and
                         // the sort is stable.
                         return a.totalMs > b.totalMs;
                     });
    return out;
}

// Null means the sample has no tab_samples row. A row with every flag off still gives an object,
// with each optional empty.
std::shared_ptr<const monitor::TabFigures> FiguresReader::at(std::int64_t id) const {
    const auto it = tabs_.find(id);
    if (it == tabs_.end()) return nullptr;
    const TabRow& r = it->second;
    auto f = std::make_shared<monitor::TabFigures>();
    // A tab that was read but had nothing to show has its flag set and no rows, so a missing entry
    // becomes an empty value, not an absent one.
    const auto found = [id](const auto& map) {
        const auto x = map.find(id);
        return x == map.end() ? std::remove_cvref_t<decltype(x->second)>{} : x->second;
    };
    // The flags alone decide which optionals are set; a locks reading without any lock comes back
    // as an empty list.
    if (r.locks) f->locks = found(locks_);
    if (r.statements)
        f->statements = monitor::StatementsSample{r.statementsEpoch, r.limit, statementsAt(id, r.runStart)};
    f->statementsNote = r.note;
    if (r.progress) f->progress = monitor::ProgressSample{r.progressEpoch, found(progress_)};
    if (r.replication) f->replication = found(replication_);
    if (r.wraparound) f->wraparound = found(wraparound_);
    f->errors = r.errors;
    return f;
}

}  // namespace quillmoor::record
