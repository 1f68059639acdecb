// Reading a recording back into the snapshot record the live view draws.
#include "record/replay.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

#include "record/schema.hpp"

namespace quillmoor::record {

namespace {

// Unix seconds past any time a recording can be of (the year 5138).
constexpr double kLatestTime = 1e11;

// Takes each run of decimal digits as one number and every other character as a separator, which
// is enough for a flat list of pids: "[4242,4243]" gives 4242 and 4243, and "[]" gives nothing.
std::vector<std::int64_t> pidsOf(const std::string& json) {
    std::vector<std::int64_t> out;
    std::int64_t value = 0;
    bool inNumber = false;
    for (char c : json) {
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            inNumber = true;
        } else if (inNumber) {
            out.push_back(value);
            value = 0;
            inNumber = false;
        }
    }
    // Digits that run to the very end of the text have no separator after them to push the number.
    if (inNumber) out.push_back(value);
    return out;
}

bool hasColumn(sqlite3* db, const std::string& table, const std::string& column) {
    Statement info(db, "SELECT 1 FROM pragma_table_info('" + table + "') WHERE name = '" + column + "'");
    int rc = 0;
    return info.prepared() && info.step(&rc);
}

// The cast to the clock's own duration drops any fraction finer than its tick.
std::chrono::system_clock::time_point timeOf(double unixSeconds) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(unixSeconds)));
}

}  // namespace

platform::sys::Result<std::unique_ptr<Replay>> Replay::open(const std::string& path) {
    using R = platform::sys::Result<std::unique_ptr<Replay>>;
    sqlite3* raw = nullptr;
    // Read-only mode also means a missing file is an error and is not created. NOMUTEX leaves out
    // SQLite's lock on the connection, so one Replay must not be used from two threads at once.
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite can hand back a handle even when opening fails, so it gets its owner before rc is
    // looked at. The error text is still read through `raw`, while `db` is alive.
    DatabaseHandle db(raw);
    if (rc != SQLITE_OK) return R::failure(path + ": " + lastError(raw));
    // The constructor is private, which rules out make_unique here.
    std::unique_ptr<Replay> replay(new Replay(std::move(db)));
    std::string error;
    // SQLite reads the file's header only on first use, so a file that is no database can open
    // without error and is then refused by the first statement in load.
    if (!replay->load(error)) return R::failure(path + ": " + error);
    return R::success(std::move(replay));
}

Replay::Replay(DatabaseHandle db) : db_(std::move(db)) {}

// The order of steps matters: `meta` settles the format, which decides the columns asked for
// later, and the samples must be in place before they are marked with hasDisk or their ids go to
// the figures reader. On false, `error` holds the reason and open drops the half-filled object.
bool Replay::load(std::string& error) {
    sqlite3* db = db_.get();
    bool firstFormat = false;
    {
        Statement meta(db, "SELECT key, value FROM meta");
        if (!meta.prepared()) {
            error = "not a recording (" + lastError(db) + ")";
            return false;
        }
        std::map<std::string, std::string> values;
        int rc = 0;
        while (meta.step(&rc)) values[meta.text(0)] = meta.text(1);
        // A missing key reads as empty text: without `format` the file is refused, while a missing
        // host, database or user simply stays empty.
        const std::string format = values["format"];
        if (format != std::to_string(kFormatVersion) && format != std::to_string(kFirstFormat)) {
            error = "a recording of another format (" + format + ")";
            return false;
        }
        firstFormat = format == std::to_string(kFirstFormat);
        target_ = {values["host"], values["database"], values["user"]};
    }
    // Recordings made before the server's counters came with every sample have none.
    const bool totals = hasColumn(db, "samples", "commits") && hasColumn(db, "samples", "replication_lag_s");
    // The NULLs hold the places of absent columns, so indexes 11 to 16 mean the same for old and
    // new files.
    Statement samples(
        db, std::string("SELECT s.id, s.taken_at, s.took_us, s.server_epoch, s.version, s.uptime_s, "
                        "s.standby, s.database_bytes, s.connections_used, s.max_connections, "
                        "s.superuser_reserved, ") +
                (totals ? "s.commits, s.rollbacks, s.blocks_hit, s.blocks_read, s.temp_bytes, "
                          "s.replication_lag_s"
                        : "NULL, NULL, NULL, NULL, NULL, NULL") +
                " FROM samples s ORDER BY s.id");
    int rc = 0;
    while (samples.step(&rc)) {
        SampleRow r;
        r.id = samples.integer(0);
        r.takenAt = samples.real(1);
        r.tookUs = samples.integer(2);
        r.serverEpoch = samples.real(3);
        r.version = samples.text(4);
        r.uptime = samples.integer(5);
        r.standby = samples.integer(6) != 0;
        if (!samples.isNull(7)) r.databaseBytes = samples.integer(7);
        r.used = samples.integer(8);
        r.max = samples.integer(9);
        r.reserved = samples.integer(10);
        // The five counters are all or nothing: if one is NULL, the totals stay unset, so a
        // missing counter is not shown as a zero.
        if (!samples.isNull(11) && !samples.isNull(12) && !samples.isNull(13) && !samples.isNull(14) &&
            !samples.isNull(15))
            r.totals = monitor::ServerTotals{samples.integer(11), samples.integer(12), samples.integer(13),
                                             samples.integer(14), samples.integer(15)};
        if (!samples.isNull(16)) r.replicationLag = samples.real(16);
        // A file is outside input: times that are not numbers of this era, or that go back, would
        // break the time line and the arithmetic on it; such samples are left out.
        const bool sane = std::isfinite(r.takenAt) && std::fabs(r.takenAt) < kLatestTime &&
                          std::isfinite(r.serverEpoch) && std::fabs(r.serverEpoch) < kLatestTime;
        // Each time is compared with the last sample kept, not the last one read: times 10, 8, 9,
        // 12 leave 10 and 12. Equal times stay. This order is what lets indexAt use a binary
        // search, and the gaps it leaves mean that a position in samples_ cannot be turned into an
        // id by counting.
        if (sane && (samples_.empty() || r.takenAt >= samples_.back().takenAt))
            samples_.push_back(std::move(r));
    }
    // The loop also ends on an error, which a nonzero rc tells apart from the last row. Refusing
    // an empty list here is what makes `samples_.size() - 1` valid in the lookups below.
    if (rc != 0 || samples_.empty()) {
        error = rc ? lastError(db) : "no sample was recorded";
        return false;
    }
    // Recordings made before the client's port and the parallel leader were kept have neither.
    const bool ports = hasColumn(db, "sessions", "client_port") && hasColumn(db, "sessions", "leader_pid");
    // Ordering by sample puts each pid's rows into its vector in ascending order, as the binary
    // search in backends requires.
    Statement sessions(
        db,
        std::string("SELECT sample, pid, user, database, application, client, state, wait_type, wait_event, "
                    "started_at, blocked_by, query, query_shortened, query_cut_by_server, backend_start_us, "
                    "user_id, backend_type, ") +
            (ports ? "client_port, leader_pid" : "NULL, NULL") + " FROM sessions ORDER BY sample");
    while (sessions.step(&rc)) {
        SessionRow r;
        r.sample = sessions.integer(0);
        r.backend.pid = sessions.integer(1);
        r.backend.user = sessions.text(2);
        r.backend.database = sessions.text(3);
        r.backend.application = sessions.text(4);
        r.backend.client = sessions.text(5);
        r.backend.state = sessions.text(6);
        r.backend.waitEventType = sessions.text(7);
        r.backend.waitEvent = sessions.text(8);
        // A start that is infinite or out of range is left unset, but the session itself is kept;
        // it then has no age and is listed after those that have one.
        if (!sessions.isNull(9) && std::isfinite(sessions.real(9)) &&
            std::fabs(sessions.real(9)) < kLatestTime)
            r.startedAt = sessions.real(9);
        r.backend.blockedBy = pidsOf(sessions.text(10));
        r.query = sessions.integer(11);
        r.backend.queryShortened = sessions.integer(12) != 0;
        r.backend.queryCutByServer = sessions.integer(13) != 0;
        if (!sessions.isNull(14)) r.backend.startedMicros = sessions.integer(14);
        if (!sessions.isNull(15)) r.backend.userId = sessions.integer(15);
        r.backend.backendType = sessions.text(16);
        if (!sessions.isNull(17)) r.backend.clientPort = sessions.integer(17);
        if (!sessions.isNull(18)) r.backend.leaderPid = sessions.integer(18);
        sessions_[r.backend.pid].push_back(std::move(r));
    }
    // These are ordered by sample for the same reason as the session rows: backends searches each
    // pid's ends with upper_bound.
    Statement ends(db, "SELECT sample, pid FROM session_ends ORDER BY sample");
    while (ends.step(&rc)) ends_[ends.integer(1)].push_back(ends.integer(0));
    Statement users(
        db,
        "SELECT sample, user, active, idle, idle_in_transaction, waiting, other FROM users ORDER BY "
        "sample, rowid");
    while (users.step(&rc))
        users_[users.integer(0)].push_back(monitor::UserStates{users.text(1), users.integer(2),
                                                               users.integer(3), users.integer(4),
                                                               users.integer(5), users.integer(6)});
    // A sample whose counts changed to none has no rows: it still resets them.
    Statement emptied(db, "SELECT id FROM samples WHERE users_changed = 1");
    while (emptied.step(&rc)) users_.try_emplace(emptied.integer(0));
    // The first format kept no rollbacks or temporary bytes: they read as none.
    const std::string laterCounters = firstFormat ? "0, 0" : "xact_rollback, temp_bytes";
    // For the first format the constants stand in columns 7 and 8, so one reading loop serves both
    // formats.
    Statement databases(db,
                        ("SELECT sample, name, bytes, xact_commit, blocks_hit, blocks_read, size_visible, " +
                         laterCounters + " FROM databases ORDER BY sample, rowid"));
    while (databases.step(&rc))
        databases_[databases.integer(0)].push_back(monitor::DatabaseStat{
            databases.text(1), databases.integer(2), databases.integer(3), databases.integer(4),
            databases.integer(5), databases.integer(6) != 0, databases.integer(7), databases.integer(8)});
    Statement tables(
        db,
        "SELECT sample, name, total_bytes, heap_bytes, index_bytes, estimated_rows FROM tables ORDER BY "
        "sample, rowid");
    while (tables.step(&rc))
        tables_[tables.integer(0)].push_back(monitor::TableStat{
            tables.text(1), tables.integer(2), tables.integer(3), tables.integer(4), tables.integer(5)});
    // A sample counts as having disk figures when it has at least one `databases` row; rows in
    // `tables` alone do not count.
    for (auto& r : samples_) r.hasDisk = databases_.count(r.id) > 0;
    if (!firstFormat) {
        std::vector<std::int64_t> ids;
        // Taken from samples_, so the ids of samples left out above are not passed on.
        for (const auto& r : samples_) ids.push_back(r.id);
        if (!figures_.load(db, ids, error)) return false;
    }
    // Prepared once and reused by text for each id. The member is declared after db_, so it is
    // destroyed before the connection is.
    textQuery_ = std::make_unique<Statement>(db, "SELECT text FROM texts WHERE id = ?1");
    if (rc != 0 || !textQuery_->prepared()) {
        error = lastError(db);
        return false;
    }
    return true;
}

// Unlike at, backendsAt and figuresAt, this does not clamp: i must be below size().
std::chrono::system_clock::time_point Replay::takenAt(std::size_t i) const {
    return timeOf(samples_[i].takenAt);
}

// With samples at 0, 2, 4 and 6 s, a time of 3 s gives index 2, one before the start gives 0 and
// one past the end gives 3. Among equal times the first is chosen.
std::size_t Replay::indexAt(std::chrono::system_clock::time_point at) const {
    const double t = std::chrono::duration<double>(at.time_since_epoch()).count();
    const auto it = std::lower_bound(samples_.begin(), samples_.end(), t,
                                     [](const SampleRow& r, double v) { return r.takenAt < v; });
    return it == samples_.end() ? samples_.size() - 1 : static_cast<std::size_t>(it - samples_.begin());
}

// Each text is read from the file once and then kept; an id without a row gives an empty text,
// which is kept too. The returned reference stays valid as more texts are added, because a
// std::map does not move its elements.
const std::string& Replay::text(std::int64_t id) {
    if (auto it = texts_.find(id); it != texts_.end()) return it->second;
    std::string value;
    textQuery_->bind(1, id);
    int rc = 0;
    if (textQuery_->step(&rc)) value = textQuery_->text(0);
    // SQLite refuses to bind a statement that has been stepped and not reset, so without this the
    // next id could not be looked up.
    textQuery_->reset();
    return texts_.emplace(id, std::move(value)).first->second;
}

std::optional<std::size_t> Replay::diskAtOrBefore(std::size_t i) const {
    // The test comes before the decrement, so the unsigned k visits i down to 0 and stops there:
    // for i = 2 it is 2, 1, 0. i must be below size().
    for (std::size_t k = i + 1; k-- > 0;)
        if (samples_[k].hasDisk) return k;
    return std::nullopt;
}

std::optional<std::size_t> Replay::firstDisk() const {
    for (std::size_t k = 0; k < samples_.size(); ++k)
        if (samples_[k].hasDisk) return k;
    return std::nullopt;
}

// Without texts this runs no statement; a position past the end means the last sample.
std::vector<monitor::Backend> Replay::backendsAt(std::size_t i) {
    return backends(samples_[std::min(i, samples_.size() - 1)], false);
}

// The lookup goes by sample id, not position: with ids 1, 3 and 5 kept, position 1 is id 3.
std::shared_ptr<const monitor::TabFigures> Replay::figuresAt(std::size_t i) const {
    return figures_.at(samples_[std::min(i, samples_.size() - 1)].id);
}

// A session's row stands until a later row or an end replaces it. For each pid this takes the last
// row at or before the sample and skips it if an end came after that row. With rows at samples 1
// and 6 and an end at 4, the session is listed at 1 to 3, absent at 4 and 5, and back at 6.
std::vector<monitor::Backend> Replay::backends(const SampleRow& r, bool withTexts) {
    std::vector<monitor::Backend> out;
    for (const auto& [pid, rows] : sessions_) {
        const auto row = std::upper_bound(rows.begin(), rows.end(), r.id,
                                          [](std::int64_t v, const SessionRow& x) { return v < x.sample; });
        // The pid's first row is later than this sample, so it had not been seen yet.
        if (row == rows.begin()) continue;
        const SessionRow& last = *std::prev(row);
        // Gone when it ended after its last row and no later than this sample.
        if (const auto e = ends_.find(pid); e != ends_.end()) {
            const auto end = std::upper_bound(e->second.begin(), e->second.end(), r.id);
            if (end != e->second.begin() && *std::prev(end) > last.sample) continue;
        }
        // A copy, because the stored row also serves other samples, each with its own duration.
        monitor::Backend b = last.backend;
        // Age is measured on the server's clock at this sample, so it grows even where no new row
        // was written: a start of 990 gives 10 s at epoch 1000 and 12 s at 1002. A start later
        // than the sample gives 0, not a negative age.
        if (last.startedAt) b.durationSeconds = std::max(0.0, r.serverEpoch - *last.startedAt);
        if (withTexts) b.query = text(last.query);
        out.push_back(std::move(b));
    }
    // Longest first, sessions without an age last. The sort is stable and the map yields pids in
    // ascending order, so ties stay ordered by pid.
    std::stable_sort(out.begin(), out.end(), [](const monitor::Backend& a, const monitor::Backend& b) {
        if (a.durationSeconds.has_value() != b.durationSeconds.has_value())
            return a.durationSeconds.has_value();
        // Here either both have an age or neither has; two without one compare as equal, which
        // keeps this a valid strict ordering.
        return a.durationSeconds && *a.durationSeconds > *b.durationSeconds;
    });
    return out;
}

monitor::Snapshot Replay::at(std::size_t i, bool withSessions) {
    const SampleRow& r = samples_[std::min(i, samples_.size() - 1)];
    monitor::Snapshot s;
    s.takenAt = timeOf(r.takenAt);
    s.tookFor = std::chrono::microseconds(r.tookUs);
    s.serverEpochSeconds = r.serverEpoch;
    s.server.version = r.version;
    s.server.uptimeSeconds = r.uptime;
    s.server.standby = r.standby;
    // The flag keeps a size that was not read apart from a real size of 0.
    s.server.databaseBytesSampled = r.databaseBytes.has_value();
    s.server.databaseBytes = r.databaseBytes.value_or(0);
    s.server.database = target_.database;
    s.server.user = target_.user;
    s.connectionsUsed = r.used;
    s.maxConnections = r.max;
    s.superuserReserved = r.reserved;
    s.totals = r.totals;
    s.replicationLagSeconds = r.replicationLag;
    // User counts hold until a later sample sets them again, so the latest entry at or before this
    // id applies. An empty entry made by load counts too, and clears the older counts.
    if (auto u = users_.upper_bound(r.id); u != users_.begin()) s.users = std::prev(u)->second;
    if (withSessions) {
        s.backends = backends(r, true);
        s.tabs = figures_.at(r.id);
    }
    // Disk figures are not carried forward: only an entry for exactly this id is used, and callers
    // wanting older ones ask diskAtOrBefore.
    if (const auto d = databases_.find(r.id); d != databases_.end()) s.databases = d->second;
    // When databases were read but no table rows exist, the list is set and empty, which differs
    // from tables that were not read at all.
    if (const auto t = tables_.find(r.id); t != tables_.end())
        s.tables = t->second;
    else if (s.databases)
        s.tables = std::vector<monitor::TableStat>{};
    return s;
}

}  // namespace quillmoor::record
