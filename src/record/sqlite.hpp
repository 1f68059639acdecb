// A thin hold on SQLite: a connection and prepared statements that finalise themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace quillmoor::record {

/// One prepared statement; bind from 1, step, read columns from 0.
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool prepared() const { return stmt_ != nullptr; }
    Statement& bind(int i, std::int64_t v);
    Statement& bind(int i, double v);
    Statement& bind(int i, std::string_view v);
    Statement& bind(int i, std::optional<double> v);
    Statement& bind(int i, std::optional<std::int64_t> v);
    /// Runs to the next row: true for a row, false when done; `error` is set on failure.
    bool step(int* error);
    /// Runs a statement that returns no rows and resets it for the next binding; the SQLite code.
    int run();
    void reset();
    std::int64_t integer(int column) const;
    double real(int column) const;
    bool isNull(int column) const;
    std::string text(int column) const;

private:
    sqlite3_stmt* stmt_ = nullptr;
};

/// Closes a connection (the WAL stays consistent whatever was left unfinished).
struct CloseDatabase {
    void operator()(sqlite3* db) const;
};
using DatabaseHandle = std::unique_ptr<sqlite3, CloseDatabase>;

/// Runs statements with no results; the SQLite code (SQLITE_OK on success).
int execute(sqlite3* db, const char* sql);
/// The last error of the connection, for messages.
std::string lastError(sqlite3* db);

}  // namespace quillmoor::record
