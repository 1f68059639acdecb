// A thin hold on SQLite: a connection and prepared statements that finalise themselves.
#include "record/sqlite.hpp"

#include <sqlite3.h>

namespace quillmoor::record {

// Wraps SQLite's C calls so that a prepared statement's handle lives as long as its object. A
// failed prepare leaves the handle null, which prepared() reports. To read rows, step() and the
// column readers take turns, then reset() readies the next binding; run() does its own reset.
Statement::Statement(sqlite3* db, std::string_view sql) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
        stmt_ = nullptr;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::bind(int i, std::int64_t v) {
    sqlite3_bind_int64(stmt_, i, v);
    return *this;
}

Statement& Statement::bind(int i, double v) {
    sqlite3_bind_double(stmt_, i, v);
    return *this;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns, so the view's storage may
// go right after.
Statement& Statement::bind(int i, std::string_view v) {
    sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bind(int i, std::optional<double> v) {
    if (v)
        sqlite3_bind_double(stmt_, i, *v);
    else
        sqlite3_bind_null(stmt_, i);
    return *this;
}

Statement& Statement::bind(int i, std::optional<std::int64_t> v) {
    if (v)
        sqlite3_bind_int64(stmt_, i, *v);
    else
        sqlite3_bind_null(stmt_, i);
    return *this;
}

bool Statement::step(int* error) {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    // Written only on failure, so a caller must initialise it to tell the end of the rows from an
    // error.
    if (rc != SQLITE_DONE && error) *error = rc;
    return false;
}

int Statement::run() {
    const int rc = sqlite3_step(stmt_);
    sqlite3_reset(stmt_);
    // A reset alone keeps bound values; a parameter left unbound next time would carry the old
    // one.
    sqlite3_clear_bindings(stmt_);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }
double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }
bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
std::string Statement::text(int column) const {
    const auto* p = sqlite3_column_text(stmt_, column);
    // NULL becomes an empty string; only isNull() tells the two apart.
    return p ? std::string(reinterpret_cast<const char*>(p),
                           static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
             : std::string();
}

// The v2 close is deferred while statements are unfinalised, so a Statement may outlive this
// handle.
void CloseDatabase::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

int execute(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

std::string lastError(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

}  // namespace quillmoor::record
