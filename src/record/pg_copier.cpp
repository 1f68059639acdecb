// Copying a recording file's new rows into a PostgreSQL database, one transaction per round.
#include "record/pg_copier.hpp"

#include <sqlite3.h>
#include <sys/random.h>

#include <cstdio>
#include <set>

namespace quillmoor::record {

namespace {

namespace pg = platform::pg;
using Void = platform::sys::Result<void>;
using Params = std::vector<std::optional<std::string>>;

// Taken by every copier while it makes tables, so that two making the same one at once do not
// trip over each other; the number is this program's own ("qmrecord").
constexpr const char* kDdlLock = "SELECT pg_advisory_xact_lock(7165433901257503076)";

// A multi-row insert holds at most this many rows, and the server takes at most 65535 parameters.
constexpr std::size_t kInsertRows = 500;
constexpr std::size_t kMaxParams = 65535;

// The names the database's own bookkeeping takes in the schema.
bool bookkeeping(const std::string& table) { return table == "recordings" || table == "shipped"; }

std::string columnList(const std::vector<std::string>& columns) {
    std::string out = "recording";
    for (const auto& c : columns) out += ", " + quoteIdent(c);
    return out;
}

// The file holds its rows for good: a read that fails now may well work at the next round.
Void fileError(const std::string& what, const std::string& why) {
    return Void::failure("reading the recording (" + what + "): " + why);
}

}  // namespace

std::string newRecordingId() {
    unsigned char b[16] = {};
    std::size_t got = 0;
    while (got < sizeof b) {
        const ssize_t n = ::getrandom(b + got, sizeof b - got, 0);
        if (n > 0) got += static_cast<std::size_t>(n);
    }
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    char out[37];
    std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return out;
}

PgCopier::PgCopier(PgDestination destination, CopiedRecording recording, std::string schema)
    : destination_(std::move(destination)), recording_(std::move(recording)), schema_(std::move(schema)) {}

PgCopier::~PgCopier() = default;

platform::sys::Result<pg::QueryResult> PgCopier::run(const std::string& sql, const Params& params,
                                                     const pg::Deadline& deadline) {
    auto r = conn_->exec(sql, params, deadline);
    if (!r)
        return platform::sys::Result<pg::QueryResult>::failure(
            platform::sys::Error{r.errorKind(), destination_.mask(r.error()), {}});
    return r;
}

Void PgCopier::connect(const pg::Deadline& deadline) {
    auto opened = pg::Connection::open(destination_.settings(), deadline);
    if (!opened) return Void::failure(destination_.mask(opened.error()));
    conn_.emplace(std::move(opened).value());
    tablesMade_ = false;
    const std::string s = quoteIdent(schema_);
    // The schema and the bookkeeping, made once by whoever comes first. CREATE wants the right
    // to create even when what it would make is there, so it is asked only for what is missing:
    // a role that may only write into the tables can share them.
    auto fail = [this](std::string why) {
        conn_.reset();
        return Void::failure(std::move(why));
    };
    for (const char* sql : {"BEGIN", kDdlLock})
        if (auto r = run(sql, {}, deadline); !r) return fail(r.error());
    auto present =
        run("SELECT (SELECT count(*) FROM pg_namespace WHERE nspname = $1), "
            "(SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
            "WHERE n.nspname = $1 AND c.relname = 'recordings'), "
            "(SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
            "WHERE n.nspname = $1 AND c.relname = 'shipped')",
            {schema_}, deadline);
    if (!present) return fail(present.error());
    auto missing = [&present](int column) {
        auto n = present.value().integer(0, column);
        return n && n.value() == 0;
    };
    std::vector<std::string> ddl;
    if (missing(0)) ddl.push_back("CREATE SCHEMA " + s);
    if (missing(1))
        ddl.push_back("CREATE TABLE " + s +
                      ".recordings (id uuid PRIMARY KEY, host text, database text, \"user\" text, started_at "
                      "timestamptz, file text)");
    if (missing(2))
        ddl.push_back(
            "CREATE TABLE " + s +
            ".shipped (recording uuid NOT NULL, table_name text NOT NULL, last_rowid bigint NOT NULL, "
            "PRIMARY KEY (recording, table_name))");
    for (const auto& sql : ddl)
        if (auto r = run(sql, {}, deadline); !r) return fail(r.error());
    if (auto r =
            run("INSERT INTO " + s +
                    ".recordings (id, host, database, \"user\", started_at, file) VALUES ($1, $2, $3, $4, "
                    "to_timestamp($5), $6) ON CONFLICT (id) DO NOTHING",
                {recording_.id, recording_.host, recording_.database, recording_.user,
                 pgValue(PgType::Double, SqliteValue{SqliteValue::Kind::Real, 0, recording_.startedAt, {}}),
                 pgValue(PgType::Text, SqliteValue{SqliteValue::Kind::Text, 0, 0, recording_.file})},
                deadline);
        !r)
        return fail(r.error());
    // Where each table got, as the database has it: a commit whose answer was lost on the way
    // counts, so nothing is copied twice.
    auto marks = run("SELECT table_name, last_rowid FROM " + s + ".shipped WHERE recording = $1",
                     {recording_.id}, deadline);
    if (!marks) return fail(marks.error());
    marks_.clear();
    for (int i = 0; i < marks.value().rowCount(); ++i) {
        auto table = marks.value().text(i, 0);
        auto rowid = marks.value().integer(i, 1);
        if (table && rowid) marks_[table.value()] = rowid.value();
    }
    if (auto r = run("COMMIT", {}, deadline); !r) return fail(r.error());
    return Void::success();
}

Void PgCopier::readTables() {
    auto version = schemaVersion(file_.get());
    if (!version) return fileError("its schema", version.error());
    if (tablesVersion_ == version.value()) return Void::success();
    auto tables = readFileTables(file_.get());
    if (!tables) return fileError("its tables", tables.error());
    tables_.clear();
    for (auto& t : tables.value()) {
        if (bookkeeping(t.name)) continue;
        // The copy's own column; a column of that name in the file would be ambiguous.
        std::erase_if(t.columns, [](const CopyColumn& c) { return c.name == "recording"; });
        tables_.push_back(std::move(t));
    }
    tablesVersion_ = version.value();
    tablesMade_ = false;
    return Void::success();
}

Void PgCopier::makeTables(const pg::Deadline& deadline) {
    if (tablesMade_) return Void::success();
    if (auto r = run(kDdlLock, {}, deadline); !r) return Void::failure(r.fault());
    // What is there already: a table or column is made only when missing, since ALTER TABLE
    // wants the table's owner even when the column is there, and the schema may be shared by
    // several roles that have only the right to insert.
    auto present =
        run("SELECT c.relname, a.attname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
            "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
            "WHERE n.nspname = $1 AND c.relkind IN ('r', 'p')",
            {schema_}, deadline);
    if (!present) return Void::failure(present.fault());
    std::map<std::string, std::set<std::string>> columns;
    for (int i = 0; i < present.value().rowCount(); ++i) {
        auto table = present.value().text(i, 0);
        auto column = present.value().text(i, 1);
        if (table && column) columns[table.value()].insert(column.value());
    }
    for (const auto& t : tables_) {
        std::vector<std::string> ddl;
        const auto there = columns.find(t.name);
        if (there == columns.end()) {
            ddl.push_back(createTableSql(schema_, t.name, t.columns));
            std::vector<std::vector<std::string>> indexes = t.indexes;
            indexes.insert(indexes.begin(), t.key);
            for (std::size_t i = 0; i < indexes.size(); ++i)
                ddl.push_back("CREATE INDEX ON " + quoteIdent(schema_) + "." + quoteIdent(t.name) + " (" +
                              columnList(indexes[i]) + ")");
        } else {
            for (const auto& c : t.columns)
                if (!there->second.count(c.name)) ddl.push_back(addColumnSql(schema_, t.name, c));
        }
        for (const auto& sql : ddl)
            if (auto r = run(sql, {}, deadline); !r) return Void::failure(r.fault());
    }
    return Void::success();
}

platform::sys::Result<std::size_t> PgCopier::copyTable(const FileTable& t, const pg::Deadline& deadline,
                                                       std::map<std::string, std::int64_t>& marks,
                                                       bool& more) {
    using R = platform::sys::Result<std::size_t>;
    std::string select = "SELECT rowid";
    for (const auto& c : t.columns) select += ", " + quoteIdent(c.name);
    select += " FROM " + quoteIdent(t.name) + " WHERE rowid > ?1 ORDER BY rowid LIMIT ?2";
    auto rows = prepare(file_.get(), select);
    if (!rows) return R::failure(fileError(t.name, lastError(file_.get())).error());
    const auto mark = marks_.find(t.name);
    sqlite3_bind_int64(rows.get(), 1, mark == marks_.end() ? 0 : mark->second);
    sqlite3_bind_int64(rows.get(), 2, static_cast<sqlite3_int64>(kRoundRows));

    const std::size_t width = t.columns.size() + 1;
    const std::size_t perInsert = std::max<std::size_t>(1, std::min(kInsertRows, kMaxParams / width));
    Params params;
    std::size_t pending = 0, copied = 0;
    std::int64_t last = 0;
    auto send = [&]() -> platform::sys::Result<void> {
        if (pending == 0) return Void::success();
        auto r = run(insertSql(schema_, t.name, t.columns, pending), params, deadline);
        params.clear();
        pending = 0;
        if (!r) return Void::failure(r.fault());
        return Void::success();
    };
    int rc;
    while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
        last = sqlite3_column_int64(rows.get(), 0);
        params.emplace_back(recording_.id);
        for (std::size_t c = 0; c < t.columns.size(); ++c)
            params.push_back(pgValue(t.columns[c].type, readValue(rows.get(), static_cast<int>(c) + 1)));
        ++copied;
        if (++pending == perInsert)
            if (auto r = send(); !r) return R::failure(r.fault());
    }
    if (rc != SQLITE_DONE) return R::failure(fileError(t.name, lastError(file_.get())).error());
    if (auto r = send(); !r) return R::failure(r.fault());
    if (copied == kRoundRows) more = true;
    if (copied) marks[t.name] = last;
    return R::success(copied);
}

platform::sys::Result<PgCopier::Round> PgCopier::copy(const pg::ExecLimits& limits) {
    using R = platform::sys::Result<Round>;
    const pg::Deadline deadline(limits);
    if (!file_) {
        // Read and write, though it only reads: the last connection to close folds the write-ahead
        // log into the file and removes it, and the copy often closes after the recorder.
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(recording_.file.c_str(), &raw,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        DatabaseHandle db(raw);
        if (rc != SQLITE_OK) return R::failure(recording_.file + ": " + lastError(raw));
        // The recorder's commit holds the file only for an instant.
        sqlite3_busy_timeout(raw, 1000);
        file_ = std::move(db);
    }
    if (!conn_)
        if (auto c = connect(deadline); !c) return R::failure(c.error());

    // One read transaction: every table is read as of the same commit.
    if (execute(file_.get(), "BEGIN") != SQLITE_OK)
        return R::failure(fileError("begin", lastError(file_.get())).error());
    struct EndRead {
        sqlite3* db;
        ~EndRead() { execute(db, "ROLLBACK"); }
    } endRead{file_.get()};
    if (auto t = readTables(); !t) return R::failure(t.error());

    auto fail = [this](const platform::sys::Error& why) {
        // The transaction is rolled back on a connection that can still take it; one that
        // broke, timed out or cannot is made again at the next round.
        if (conn_ &&
            (!conn_->exec("ROLLBACK", {}, pg::Deadline(pg::ExecLimits{std::chrono::seconds(5), -1})) ||
             !conn_->reusable()))
            conn_.reset();
        return R::failure(why);
    };
    if (auto r = run("BEGIN", {}, deadline); !r) return fail(r.fault());
    if (auto made = makeTables(deadline); !made) return fail(made.fault());
    Round round;
    std::map<std::string, std::int64_t> marks;
    for (const auto& t : tables_) {
        auto n = copyTable(t, deadline, marks, round.more);
        if (!n) return fail(n.fault());
        round.rows += n.value();
    }
    for (const auto& [table, rowid] : marks)
        if (auto r =
                run("INSERT INTO " + quoteIdent(schema_) +
                        ".shipped (recording, table_name, last_rowid) VALUES ($1, $2, $3) "
                        "ON CONFLICT (recording, table_name) DO UPDATE SET last_rowid = excluded.last_rowid",
                    {recording_.id, table, std::to_string(rowid)}, deadline);
            !r)
            return fail(r.fault());
    if (auto r = run("COMMIT", {}, deadline); !r) return fail(r.fault());
    tablesMade_ = true;
    for (const auto& [table, rowid] : marks) marks_[table] = rowid;
    return R::success(round);
}

}  // namespace quillmoor::record
