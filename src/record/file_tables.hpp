// What a recording file holds, found from the file itself rather than from a list kept here:
// its tables with their columns, keys and indexes, and its values one by one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/result.hpp"
#include "record/pg_copy_sql.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace quillmoor::record {

/// One table of the file.
struct FileTable {
    std::string name;
    std::vector<CopyColumn> columns;                ///< in the file's order, typed by pgTypeFor
    std::vector<std::string> key;                   ///< the primary key's columns, in key order
    std::vector<std::vector<std::string>> indexes;  ///< the columns of each index made by CREATE INDEX
    bool operator==(const FileTable&) const = default;
};

/// The file's schema version, which changes whenever a table or column is added.
platform::sys::Result<std::int64_t> schemaVersion(sqlite3* db);

/// Every table of the file that has rowids (a table without them cannot say which of its rows
/// are new), by name; SQLite's own tables left out.
platform::sys::Result<std::vector<FileTable>> readFileTables(sqlite3* db);

/// A statement that finalises itself; null when it cannot be prepared.
struct FinaliseStatement {
    void operator()(sqlite3_stmt* s) const;
};
using Prepared = std::unique_ptr<sqlite3_stmt, FinaliseStatement>;
Prepared prepare(sqlite3* db, const std::string& sql);

/// The value in a column of the row the statement stands on, as SQLite typed it.
SqliteValue readValue(sqlite3_stmt* s, int column);

}  // namespace quillmoor::record
