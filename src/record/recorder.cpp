// Writing every sample of a live view into a recording file, in small WAL batches.
#include "record/recorder.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "record/schema.hpp"

namespace quillmoor::record {

namespace {

using R = platform::sys::Result<std::unique_ptr<Recorder>>;

// Keeps the fraction of a second: the duration is converted to a double, so 1.5 s after the epoch
// gives 1.5, not 1.
double unixSeconds(std::chrono::system_clock::time_point at) {
    return std::chrono::duration<double>(at.time_since_epoch()).count();
}

// The pids keep the order they came in, so {4242, 17} gives "[4242,17]" and no blockers give "[]".
// The text is compared as part of the session row, so the same pids in another order count as a
// change.
std::string blockersJson(const std::vector<std::int64_t>& pids) {
    std::string out = "[";
    for (std::size_t i = 0; i < pids.size(); ++i) out += (i ? "," : "") + std::to_string(pids[i]);
    return out + "]";
}

}  // namespace

// Each step returns a failure that names the path, and a Recorder is handed out only once the
// schema, the meta rows and the prepared statements are all in place. The folder has to exist
// already, as none is made here.
R Recorder::create(const std::string& path, const RecordingTarget& target, std::chrono::milliseconds batch) {
    // Made here, not by SQLite, so that it is the user's alone from its first byte; SQLite
    // gives its -wal and -shm files the same mode.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // O_EXCL makes the open fail with EEXIST when the path is taken, so an earlier recording is
    // refused here, before SQLite touches it.
    if (fd < 0) return R::failure(path + ": " + std::strerror(errno));
    ::close(fd);
    sqlite3* raw = nullptr;
    // No SQLITE_OPEN_CREATE is needed: the empty file made above is a valid new database to
    // SQLite. NOMUTEX leaves the connection without a lock of its own, so two threads must not use
    // it at the same time.
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // The handle takes ownership before the result is looked at, because a failed open can still
    // give a connection that has to be closed. It also keeps that connection open while its error
    // text is read below.
    DatabaseHandle db(raw);
    if (rc != SQLITE_OK) return R::failure(path + ": " + lastError(raw));
    // WAL with NORMAL sync: a commit is one append, and a killed process loses only what was
    // not committed; only a machine that loses power can lose the last batches.
    // The tables are made in one commit, each page written once. The WAL is folded into the
    // file every megabyte and cut back to that size, so that what a recording takes on the disk
    // while it runs is not much more than the file it leaves.
    if (execute(db.get(),
                "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=256; "
                "PRAGMA journal_size_limit=1048576;") != SQLITE_OK ||
        execute(db.get(), "BEGIN") != SQLITE_OK || execute(db.get(), kSchema) != SQLITE_OK ||
        execute(db.get(), "COMMIT") != SQLITE_OK)
        return R::failure(path + ": " + lastError(db.get()));
    {
        // The schema's transaction is over by now, so each of these rows commits by itself. The
        // inner block ends the statement's life before the connection is moved into the recorder.
        Statement meta(db.get(), "INSERT OR REPLACE INTO meta (key, value) VALUES (?1, ?2)");
        const std::pair<const char*, std::string> rows[] = {
            {"format", std::to_string(kFormatVersion)},
            {"host", target.host},
            {"database", target.database},
            {"user", target.user},
            {"started_at", std::to_string(unixSeconds(std::chrono::system_clock::now()))},
        };
        for (const auto& [key, value] : rows)
            if (meta.bind(1, std::string_view(key)).bind(2, std::string_view(value)).run() != SQLITE_OK)
                return R::failure(path + ": " + lastError(db.get()));
    }
    // Plain new, because the constructor is private and std::make_unique could not reach it. From
    // here on db is empty, which is why the next failure reads its error through recorder->db_.
    std::unique_ptr<Recorder> recorder(new Recorder(path, std::move(db), batch));
    if (!recorder->prepare()) return R::failure(path + ": " + lastError(recorder->db_.get()));
    return R::success(std::move(recorder));
}

// No batch is open and no commit time is known at first, and add() relies on both: it begins a
// transaction for the first sample and commits it at once.
Recorder::Recorder(std::string path, DatabaseHandle db, std::chrono::milliseconds batch)
    : path_(std::move(path)), db_(std::move(db)), batch_(batch) {}

// Samples held back by the batch time reach the file here. The onCommit callback can run from this
// call too, so what it refers to must outlive the recorder.
Recorder::~Recorder() { flush(); }

// Prepares the inserts once so that each sample only binds and runs them. The numbered parameters
// follow the column lists, so a column added in one of these texts also needs its bind in write()
// or writeSession().
bool Recorder::prepare() {
    sqlite3* db = db_.get();
    sample_ = std::make_unique<Statement>(
        db,
        "INSERT INTO samples (taken_at, took_us, server_epoch, version, uptime_s, standby, database_bytes, "
        "connections_used, max_connections, active, idle, idle_in_transaction, waiting, users_changed, "
        "superuser_reserved, commits, rollbacks, blocks_hit, blocks_read, temp_bytes, replication_lag_s) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, "
        "?21)");
    user_ = std::make_unique<Statement>(
        db,
        "INSERT INTO users (sample, user, active, idle, idle_in_transaction, waiting, "
        "other) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    texts_ = std::make_unique<Dictionary>(db, "texts", "text");
    names_ = std::make_unique<Dictionary>(db, "names", "name");
    // Built after the two dictionaries because it is handed both of them; moving it up would
    // dereference null pointers.
    figures_ = std::make_unique<FiguresWriter>(db, *names_, *texts_);
    session_ =
        std::make_unique<Statement>(db,
                                    "INSERT INTO session_rows (sample, pid, user, database, application, "
                                    "client, state, wait_type, wait_event, "
                                    "started_at, blocked_by, query, query_shortened, "
                                    "query_cut_by_server, backend_start_us, user_id, backend_type, "
                                    "client_port, leader_pid) "
                                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
                                    "?14, ?15, ?16, ?17, ?18, ?19)");
    sessionQuery_ = std::make_unique<Statement>(
        db,
        "INSERT INTO session_queries (sample, pid, started_at, query, query_shortened, query_cut_by_server) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    end_ = std::make_unique<Statement>(db, "INSERT INTO session_ends (sample, pid) VALUES (?1, ?2)");
    database_ =
        std::make_unique<Statement>(db,
                                    "INSERT INTO databases (sample, name, bytes, xact_commit, blocks_hit, "
                                    "blocks_read, size_visible, xact_rollback, temp_bytes) "
                                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    table_ =
        std::make_unique<Statement>(db,
                                    "INSERT INTO tables (sample, name, total_bytes, heap_bytes, index_bytes, "
                                    "estimated_rows) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    // Covers the seven plain statements; the dictionaries and the figures writer answer for their
    // own below. One that did not prepare makes create() fail, rather than the first sample.
    for (const auto* s : {sample_.get(), user_.get(), session_.get(), sessionQuery_.get(), end_.get(),
                          database_.get(), table_.get()})
        if (!s->prepared()) return false;
    return texts_->prepared() && names_->prepared() && figures_->prepared();
}

// The lock is for callers on other threads: fail() sets stopped_ on the sampler's thread.
bool Recorder::recording() const {
    std::lock_guard lock(mutex_);
    return !stopped_;
}

// A moved-from optional still counts as holding a value, so without the reset a second call would
// return a notice again instead of nothing.
std::optional<std::string> Recorder::takeNotice() {
    std::lock_guard lock(mutex_);
    auto out = std::move(notice_);
    notice_.reset();
    return out;
}

// The order matters: the rollback needs the connection, and dropping db_ afterwards is what turns
// later add() and flush() calls into no-ops. If BEGIN itself failed, batchStarted_ is empty and
// there is nothing to roll back. The mutex is taken just for the two fields that other threads
// read.
void Recorder::fail(const std::string& why) {
    // What the batch held is given up; every committed batch stays whole in the file.
    if (batchStarted_) execute(db_.get(), "ROLLBACK");
    batchStarted_.reset();
    db_.reset();
    std::lock_guard lock(mutex_);
    stopped_ = true;
    notice_ = "recording stopped: " + why;
}

// A batch is one SQLite transaction, begun by the first sample after a commit and shared by those
// that follow until flush() ends it. No timer runs, so a held sample waits for a later add(), a
// flush() or the destructor.
void Recorder::add(const monitor::Snapshot& s) {
    if (!db_) return;
    if (!batchStarted_) {
        if (execute(db_.get(), "BEGIN") != SQLITE_OK) return fail(lastError(db_.get()));
        batchStarted_ = std::chrono::steady_clock::now();
    }
    if (!write(s)) {
        // The in-memory picture of what was written goes with the batch given up.
        return fail(lastError(db_.get()));
    }
    // Commits are spaced by the batch time, not batches held for it: a sample after a quiet
    // spell (a slow refresh, the first one) is in the file at once, and a fast refresh still
    // costs one commit per batch time.
    const auto now = std::chrono::steady_clock::now();
    // With a batch time of 2 s and a sample each half second, the sample at 0 s commits at once,
    // those at 0.5, 1 and 1.5 s are held, and the one at 2 s commits all four. With samples 5 s
    // apart each one commits. A flush() called from outside leaves lastCommit_ alone, so it does
    // not shift this spacing.
    if (!lastCommit_ || now - *lastCommit_ >= batch_) {
        flush();
        lastCommit_ = now;
    }
}

// With no batch open nothing is committed and the callback stays silent. The batch is marked as
// ended before the callback runs, and a failed commit goes to fail() without calling it.
void Recorder::flush() {
    if (!db_ || !batchStarted_) return;
    if (execute(db_.get(), "COMMIT") != SQLITE_OK) return fail(lastError(db_.get()));
    batchStarted_.reset();
    if (committed_) committed_();
}

// Leaves out startedAt, query, shortened and cutByServer, the four values a session_queries row
// carries. A field added to SessionRow must be compared here unless that narrow row stores it too;
// otherwise its change would never reach the file.
bool Recorder::SessionRow::sameButStatement(const SessionRow& o) const {
    return user == o.user && database == o.database && application == o.application && client == o.client &&
           state == o.state && waitType == o.waitType && waitEvent == o.waitEvent &&
           blockedBy == o.blockedBy && backendStart == o.backendStart && userId == o.userId &&
           backendType == o.backendType && clientPort == o.clientPort && leaderPid == o.leaderPid;
}

bool Recorder::writeSession(std::int64_t sample, std::int64_t pid, const SessionRow& row) {
    // Names are looked up only for a row that is written: most sessions are unchanged.
    std::optional<std::int64_t> ids[9];
    // The order here fixes the indexes used in the binds below: blockedBy is 7 and goes to
    // parameter 11, backendType is 8 and goes to parameter 17. Blocker lists go through the names
    // dictionary as well, as their JSON text.
    const std::string* values[9] = {&row.user,      &row.database,  &row.application,
                                    &row.client,    &row.state,     &row.waitType,
                                    &row.waitEvent, &row.blockedBy, &row.backendType};
    for (int i = 0; i < 9; ++i)
        if (!(ids[i] = names_->id(*values[i]))) return false;
    return session_->bind(1, sample)
               .bind(2, pid)
               .bind(3, *ids[0])
               .bind(4, *ids[1])
               .bind(5, *ids[2])
               .bind(6, *ids[3])
               .bind(7, *ids[4])
               .bind(8, *ids[5])
               .bind(9, *ids[6])
               .bind(10, row.startedAt)
               .bind(11, *ids[7])
               .bind(12, row.query)
               .bind(13, std::int64_t{row.shortened})
               .bind(14, std::int64_t{row.cutByServer})
               .bind(15, row.backendStart)
               .bind(16, row.userId)
               .bind(17, *ids[8])
               .bind(18, row.clientPort)
               .bind(19, row.leaderPid)
               .run() == SQLITE_OK;
}

// Writes the sample row first, since the other rows refer to its id, then what differs from the
// sample before. It returns false at the first failed insert; add() then gives up the whole batch,
// so half a sample is never committed.
bool Recorder::write(const monitor::Snapshot& s) {
    std::int64_t active = 0, idle = 0, idleTx = 0, waiting = 0;
    for (const auto& u : s.users) {
        active += u.active;
        idle += u.idle;
        idleTx += u.idleInTransaction;
        waiting += u.waitingOnLock;
    }
    // usersWritten_ matters for a first sample without users: that list equals the empty users_
    // and would pass for unchanged. The flag stored with the sample also tells a list that became
    // empty (1 and no user rows) from one that stayed the same (0).
    const bool usersChanged = !usersWritten_ || s.users != users_;
    Statement& sample = *sample_;
    // Parameters 1 to 15 are bound here and 16 to 21 below, before the one run(). The database
    // size is NULL when this snapshot did not measure it, so a skipped measurement does not look
    // like a size.
    sample.bind(1, unixSeconds(s.takenAt))
        .bind(2, static_cast<std::int64_t>(s.tookFor.count()))
        .bind(3, s.serverEpochSeconds)
        .bind(4, std::string_view(s.server.version))
        .bind(5, s.server.uptimeSeconds)
        .bind(6, std::int64_t{s.server.standby})
        .bind(7, s.server.databaseBytesSampled
                     ? std::optional<double>(static_cast<double>(s.server.databaseBytes))
                     : std::nullopt)
        .bind(8, s.connectionsUsed)
        .bind(9, s.maxConnections)
        .bind(10, active)
        .bind(11, idle)
        .bind(12, idleTx)
        .bind(13, waiting)
        .bind(14, std::int64_t{usersChanged})
        .bind(15, s.superuserReserved);
    // Takes a pointer to the wanted member so that the check for missing totals stands in one
    // place. Missing totals are stored as NULL, not 0, which would read as a real counter value.
    const auto total = [&s](std::int64_t monitor::ServerTotals::*field) {
        return s.totals ? std::optional<std::int64_t>((*s.totals).*field) : std::nullopt;
    };
    sample.bind(16, total(&monitor::ServerTotals::commits))
        .bind(17, total(&monitor::ServerTotals::rollbacks))
        .bind(18, total(&monitor::ServerTotals::blocksHit))
        .bind(19, total(&monitor::ServerTotals::blocksRead))
        .bind(20, total(&monitor::ServerTotals::tempBytes))
        .bind(21, s.replicationLagSeconds);
    if (sample.run() != SQLITE_OK) return false;
    // Has to be read before the next insert: the rowid belongs to the connection, and a row added
    // to users or to a dictionary would replace it.
    const std::int64_t id = sqlite3_last_insert_rowid(db_.get());

    if (usersChanged) {
        for (const auto& u : s.users)
            if (user_->bind(1, id)
                    .bind(2, std::string_view(u.user))
                    .bind(3, u.active)
                    .bind(4, u.idle)
                    .bind(5, u.idleInTransaction)
                    .bind(6, u.waitingOnLock)
                    .bind(7, u.other)
                    .run() != SQLITE_OK)
                return false;
    }

    // Collects this sample's sessions by pid. It shows which earlier ones are gone and then
    // becomes the picture that the next sample is compared with.
    std::map<std::int64_t, SessionRow> seen;
    for (const auto& b : s.backends) {
        // Rows hold the text's id, so comparing two statements compares two integers, and a long
        // query already in the dictionary is not stored again.
        const auto query = texts_->id(b.query);
        if (!query) return false;
        // The values are matched to SessionRow's fields by position, so the two lists must change
        // together. startedAt is left empty here and filled in below when the backend has a
        // duration.
        SessionRow row{b.user,          b.database,      b.application,    b.client,
                       b.state,         b.waitEventType, b.waitEvent,      blockersJson(b.blockedBy),
                       std::nullopt,    *query,          b.queryShortened, b.queryCutByServer,
                       b.startedMicros, b.userId,        b.backendType,    b.clientPort,
                       b.leaderPid};
        // The start of what the age measures, to the millisecond: the same from one sample to
        // the next while the statement runs, so an unchanged session writes nothing.
        if (b.durationSeconds)
            row.startedAt = std::round((s.serverEpochSeconds - *b.durationSeconds) * 1000.0) / 1000.0;
        // There are three outcomes: a whole row, a narrow statement row, or nothing. A statement
        // 10 s old at server time 1000 started at 990; at 1002 it is 12 s old and still started at
        // 990, so its row is equal and nothing is written.
        const auto before = sessions_.find(b.pid);
        // A pid the server has given to a new backend lands here as well when its backend start
        // differs, and so gets a whole row instead of passing for a new statement of the old
        // session.
        if (before == sessions_.end() || !before->second.sameButStatement(row)) {
            if (!writeSession(id, b.pid, row)) return false;
        } else if (!(before->second == row)) {
            // A new statement on a session otherwise the same, the commonest change by far.
            if (sessionQuery_->bind(1, id)
                    .bind(2, b.pid)
                    .bind(3, row.startedAt)
                    .bind(4, row.query)
                    .bind(5, std::int64_t{row.shortened})
                    .bind(6, std::int64_t{row.cutByServer})
                    .run() != SQLITE_OK)
                return false;
        }
        // Unchanged sessions are added too; one left out would be written as ended by the loop
        // below.
        seen.emplace(b.pid, std::move(row));
    }
    // sessions_ still holds the previous sample here, so a pid in it that is not in seen has gone
    // since. If it comes back later it is no longer remembered and gets a whole row.
    for (const auto& [pid, row] : sessions_)
        if (!seen.count(pid) && end_->bind(1, id).bind(2, pid).run() != SQLITE_OK) return false;

    // Databases are not compared with the sample before: when the snapshot carries the list, each
    // entry is written again.
    if (s.databases)
        for (const auto& d : *s.databases)
            if (database_->bind(1, id)
                    .bind(2, std::string_view(d.name))
                    .bind(3, d.bytes)
                    .bind(4, d.xactCommit)
                    .bind(5, d.blocksHit)
                    .bind(6, d.blocksRead)
                    .bind(7, std::int64_t{d.sizeVisible})
                    .bind(8, d.xactRollback)
                    .bind(9, d.tempBytes)
                    .run() != SQLITE_OK)
                return false;
    // Tables work the same way: a sample without the list adds no rows and is no error.
    if (s.tables)
        for (const auto& t : *s.tables)
            if (table_->bind(1, id)
                    .bind(2, std::string_view(t.name))
                    .bind(3, t.totalBytes)
                    .bind(4, t.heapBytes)
                    .bind(5, t.indexBytes)
                    .bind(6, t.estimatedRows)
                    .run() != SQLITE_OK)
                return false;

    if (!figures_->write(id, s.tabs.get())) return false;

    // The remembered state moves on only after the last insert has succeeded, so the next
    // comparison is with rows that are really in the batch.
    sessions_ = std::move(seen);
    users_ = s.users;
    usersWritten_ = true;
    return true;
}

}  // namespace quillmoor::record
