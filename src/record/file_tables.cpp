// What a recording file holds, found from the file itself.
#include "record/file_tables.hpp"

#include <sqlite3.h>

#include <algorithm>

#include "record/sqlite.hpp"

namespace quillmoor::record {

namespace {

using Tables = platform::sys::Result<std::vector<FileTable>>;

// A NULL column comes back as an empty string, since a std::string must not be built from a null
// pointer. The text is copied at once because SQLite's pointer holds only until the statement
// steps again or is finalised.
std::string textAt(sqlite3_stmt* s, int column) {
    const auto* t = sqlite3_column_text(s, column);
    return t ? reinterpret_cast<const char*>(t) : "";
}

std::vector<std::vector<std::string>> createdIndexes(sqlite3* db, const std::string& table) {
    std::vector<std::vector<std::string>> out;
    auto list = prepare(db, "PRAGMA index_list(" + quoteIdent(table) + ")");
    while (list && sqlite3_step(list.get()) == SQLITE_ROW) {
        // The key's own index ("pk") and those of UNIQUE constraints ("u") are not asked for.
        if (textAt(list.get(), 3) != "c") continue;
        auto info = prepare(db, "PRAGMA index_info(" + quoteIdent(textAt(list.get(), 1)) + ")");
        std::vector<std::string> columns;
        // An expression has no column name, and an index over one is left out whole.
        bool named = true;
        while (info && sqlite3_step(info.get()) == SQLITE_ROW) {
            // Dropping only the nameless part would turn an index on (a, b + 1) into one on a
            // alone, so a single NULL name rejects the index.
            if (sqlite3_column_type(info.get(), 2) == SQLITE_NULL) named = false;
            columns.push_back(textAt(info.get(), 2));
        }
        if (named && !columns.empty()) out.push_back(std::move(columns));
    }
    return out;
}

}  // namespace

void FinaliseStatement::operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }

Prepared prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* raw = nullptr;
    // On failure SQLite leaves no statement to free. The reason stays with the connection, so
    // callers read lastError(db) before making another call on it.
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK)
        return {};
    return Prepared(raw);
}

platform::sys::Result<std::int64_t> schemaVersion(sqlite3* db) {
    using R = platform::sys::Result<std::int64_t>;
    auto version = prepare(db, "PRAGMA schema_version");
    // SQLite opens files lazily, so a file that cannot be read may fail only here, at the prepare
    // or the first step; both are checked.
    if (!version || sqlite3_step(version.get()) != SQLITE_ROW) return R::failure(lastError(db));
    return R::success(sqlite3_column_int64(version.get(), 0));
}

Tables readFileTables(sqlite3* db) {
    // In LIKE a bare underscore matches any character, so without the escape a user's table named
    // "sqlites" would be left out as well. The ordering makes two reads of the same schema compare
    // equal.
    auto names = prepare(db,
                         "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                         "ESCAPE '\\' ORDER BY name");
    if (!names) return Tables::failure(lastError(db));
    std::vector<FileTable> tables;
    while (sqlite3_step(names.get()) == SQLITE_ROW) {
        FileTable t;
        t.name = textAt(names.get(), 0);
        // Preparing is the whole test: SQLite resolves the rowid column then, and a WITHOUT ROWID
        // table has none. The statement is never stepped, so no row is read.
        if (!prepare(db, "SELECT rowid FROM " + quoteIdent(t.name) + " LIMIT 0")) continue;
        auto info = prepare(db, "PRAGMA table_info(" + quoteIdent(t.name) + ")");
        if (!info) return Tables::failure(t.name + ": " + lastError(db));
        std::vector<std::pair<int, std::string>> key;
        while (sqlite3_step(info.get()) == SQLITE_ROW) {
            const std::string name = textAt(info.get(), 1);
            t.columns.push_back({name, pgTypeFor(textAt(info.get(), 2))});
            // Column 5 of table_info is 0 outside the key, otherwise the column's place in the key
            // counted from 1. For columns x, y with PRIMARY KEY (y, x) the pairs are (2, x) and
            // (1, y), and the sort below turns them into y, x.
            if (const int pk = sqlite3_column_int(info.get(), 5); pk > 0) key.emplace_back(pk, name);
        }
        std::sort(key.begin(), key.end());
        for (auto& [order, name] : key) t.key.push_back(std::move(name));
        t.indexes = createdIndexes(db, t.name);
        tables.push_back(std::move(t));
    }
    return Tables::success(std::move(tables));
}

SqliteValue readValue(sqlite3_stmt* s, int column) {
    SqliteValue v;
    // The switch goes by the type of this one value, not the column's declared type, as SQLite
    // lets the two differ from row to row. NULL takes the default branch and leaves the value as
    // it was constructed.
    switch (sqlite3_column_type(s, column)) {
        case SQLITE_INTEGER:
            v.kind = SqliteValue::Kind::Integer;
            v.integer = sqlite3_column_int64(s, column);
            break;
        case SQLITE_FLOAT:
            v.kind = SqliteValue::Kind::Real;
            v.real = sqlite3_column_double(s, column);
            break;
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            v.kind = sqlite3_column_type(s, column) == SQLITE_TEXT ? SqliteValue::Kind::Text
                                                                   : SqliteValue::Kind::Blob;
            // Reading text as a blob avoids a conversion, and the length comes from
            // sqlite3_column_bytes, so zero bytes inside the value survive. A zero-length blob
            // gives a null pointer: the bytes stay empty, but the kind still tells it from NULL.
            const void* p = sqlite3_column_blob(s, column);
            if (p)
                v.bytes.assign(static_cast<const char*>(p),
                               static_cast<std::size_t>(sqlite3_column_bytes(s, column)));
            break;
        }
        default:
            break;
    }
    return v;
}

}  // namespace quillmoor::record
