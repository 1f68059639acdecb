// The result of one statement, owned and released exactly once, with a reader for its cells.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/result.hpp"

struct pg_result;

namespace quillmoor::platform::pg {

struct Libpq;

/// Type identifiers of the columns the reader knows by name.
inline constexpr unsigned int2Type = 21;
inline constexpr unsigned int4Type = 23;
inline constexpr unsigned int8Type = 20;
inline constexpr unsigned textType = 25;

/// Parses an optional sign ('+' or '-') followed by one or more decimal digits whose value fits in
/// a signed 64-bit integer; anything else (blanks, a lone sign, other characters) gives nullopt.
std::optional<std::int64_t> parseDecimalInt64(std::string_view text);

/// A notice, warning or debug message the server sent along with a statement.
struct Notice {
    std::string
        severity;      ///< as the server names it whatever its language: "WARNING", "NOTICE", "DEBUG", ...
    std::string text;  ///< as the client words it, severity first, without the trailing line feed
};

/// The rows of a finished statement. Move-only; the underlying result is released once.
class QueryResult {
public:
    QueryResult() = default;
    /// Takes ownership of a result made by that client library (null gives an empty result).
    QueryResult(const Libpq& lib, pg_result* result) : lib_(&lib), result_(result) {}
    ~QueryResult();
    QueryResult(QueryResult&& other) noexcept
        : lib_(other.lib_), result_(other.result_), notices_(std::move(other.notices_)) {
        other.result_ = nullptr;
    }
    QueryResult& operator=(QueryResult&& other) noexcept;
    QueryResult(const QueryResult&) = delete;
    QueryResult& operator=(const QueryResult&) = delete;

    int rowCount() const;
    int columnCount() const;
    /// The type identifier of a column, 0 when there is no such column.
    unsigned columnType(int column) const;
    bool isNull(int row, int column) const;

    /// The cell as text; fails for NULL or a cell that does not exist.
    sys::Result<std::string> text(int row, int column) const;
    /// The cell as an integer. Cells of the integer types are taken as the server sent them;
    /// cells of any other type must hold text that parseDecimalInt64 accepts. NULL fails.
    sys::Result<std::int64_t> integer(int row, int column) const;

    /// The notices the server sent while the statement ran, in order. They are the server's
    /// text: make them safe before showing them.
    const std::vector<Notice>& notices() const { return notices_; }
    void setNotices(std::vector<Notice> notices) { notices_ = std::move(notices); }

private:
    std::optional<std::string> cellError(int row, int column) const;
    const Libpq* lib_ = nullptr;  // set whenever result_ is
    pg_result* result_ = nullptr;
    std::vector<Notice> notices_;
};

/// One column of a result built in memory.
struct ColumnDef {
    std::string name;
    unsigned type = textType;
};

/// One cell of a result built in memory; nullopt is NULL.
using Cell = std::optional<std::string>;

/// Builds a result in memory, as if a server had sent these columns and rows, so that code which
/// reads results can be exercised without a server. Every row must have one cell per column.
/// Throws std::runtime_error with the loader's text when the client library cannot be loaded.
QueryResult makeResult(const std::vector<ColumnDef>& columns, const std::vector<std::vector<Cell>>& rows);

}  // namespace quillmoor::platform::pg
