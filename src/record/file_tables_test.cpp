// Tests of reading a recording file's tables from the file itself: which tables, their columns'
// types, keys in key order, the indexes asked for, and values as SQLite typed them.
#include "record/file_tables.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "record/sqlite.hpp"

namespace quillmoor::record {
namespace {

// Each call makes a private in-memory database that lasts as long as the returned handle. The
// checks are EXPECT because gtest's ASSERT macros return without a value, which a function
// returning a handle cannot do.
DatabaseHandle memory(const char* sql) {
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    DatabaseHandle db(raw);
    EXPECT_EQ(execute(db.get(), sql), SQLITE_OK) << lastError(db.get());
    return db;
}

TEST(FileTables, EveryTableWithRowidsWithItsColumnsKeyAndCreatedIndexes) {
    // The tables are created out of name order, and b_pairs lists its key in another order than
    // its columns, so neither can come out right by accident. The UNIQUE column brings an
    // automatic index and a_by_expr covers an expression; both must be absent from the result, as
    // must c_no_rowid.
    auto db = memory(
        "CREATE TABLE b_pairs (x INTEGER, y TEXT, z, PRIMARY KEY (y, x));"
        "CREATE TABLE a_samples (id INTEGER PRIMARY KEY, taken_at REAL, raw BLOB, \"odd \"\"name\" TEXT "
        "UNIQUE);"
        "CREATE INDEX a_by_time ON a_samples (taken_at, id);"
        "CREATE INDEX a_by_expr ON a_samples (taken_at + 1);"
        "CREATE TABLE c_no_rowid (k TEXT PRIMARY KEY, v INTEGER) WITHOUT ROWID;");
    auto tables = readFileTables(db.get());
    ASSERT_TRUE(tables.ok()) << tables.error();
    const std::vector<FileTable> want = {
        {"a_samples",
         {{"id", PgType::Bigint},
          {"taken_at", PgType::Double},
          {"raw", PgType::Bytea},
          {"odd \"name", PgType::Text}},
         {"id"},
         {{"taken_at", "id"}}},
        {"b_pairs", {{"x", PgType::Bigint}, {"y", PgType::Text}, {"z", PgType::Text}}, {"y", "x"}, {}},
    };
    // The comparison covers the order of tables, columns and key parts too, and z, declared
    // without a type, must come out as Text.
    EXPECT_EQ(tables.value(), want);
}

TEST(FileTables, TheSchemaVersionMovesWhenATableOrColumnIsAdded) {
    auto db = memory("CREATE TABLE t (a INTEGER);");
    const auto before = schemaVersion(db.get());
    ASSERT_TRUE(before.ok());
    ASSERT_EQ(execute(db.get(), "INSERT INTO t VALUES (1)"), SQLITE_OK);
    // Adding rows leaves the version alone, so a caller that compares versions need not read the
    // tables again after each insert.
    EXPECT_EQ(schemaVersion(db.get()).value(), before.value());
    ASSERT_EQ(execute(db.get(), "ALTER TABLE t ADD COLUMN b TEXT"), SQLITE_OK);
    const auto added = schemaVersion(db.get());
    EXPECT_GT(added.value(), before.value());
    ASSERT_EQ(execute(db.get(), "CREATE TABLE u (c)"), SQLITE_OK);
    // Measured against the version after ALTER TABLE, not the first one, so that CREATE TABLE has
    // to move it by itself.
    EXPECT_GT(schemaVersion(db.get()).value(), added.value());
}

TEST(FileTables, ValuesComeAsSQLiteTypedThemWhateverTheColumnSays) {
    // Column affinity converts only what it can without loss: 3 in the TEXT column is stored as
    // "3", while 2.5 and 'x' in the INTEGER column stay real and text.
    auto db = memory(
        "CREATE TABLE v (n INTEGER, t TEXT);"
        "INSERT INTO v VALUES (7, 'seven'), (2.5, x'00ff'), ('x', 3), (NULL, CAST(x'610062' AS TEXT));");
    auto rows = prepare(db.get(), "SELECT n, t FROM v ORDER BY rowid");
    ASSERT_TRUE(rows);
    using K = SqliteValue::Kind;
    // Strings holding a zero byte are given with their length; built from the bare literal, "a\0b"
    // would end after the "a".
    const std::vector<std::pair<SqliteValue, SqliteValue>> want = {
        {{K::Integer, 7, 0, {}}, {K::Text, 0, 0, "seven"}},
        {{K::Real, 0, 2.5, {}}, {K::Blob, 0, 0, std::string("\x00\xff", 2)}},
        {{K::Text, 0, 0, "x"}, {K::Text, 0, 0, "3"}},
        {{K::Null, 0, 0, {}}, {K::Text, 0, 0, std::string("a\0b", 3)}},
    };
    std::size_t i = 0;
    for (; sqlite3_step(rows.get()) == SQLITE_ROW && i < want.size(); ++i) {
        for (int c = 0; c < 2; ++c) {
            const SqliteValue got = readValue(rows.get(), c);
            const SqliteValue& w = c ? want[i].second : want[i].first;
            EXPECT_EQ(got.kind, w.kind) << i << "," << c;
            EXPECT_EQ(got.integer, w.integer) << i << "," << c;
            EXPECT_EQ(got.real, w.real) << i << "," << c;
            EXPECT_EQ(got.bytes, w.bytes) << i << "," << c;
        }
    }
    // Without this check a query that gave too few rows, or none, would pass, as the loop compares
    // only the rows it gets.
    EXPECT_EQ(i, want.size());
}

TEST(FileTables, AFileThatCannotBeReadSaysWhy) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2("/nonexistent/dir/x.sqlite", &raw, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_CANTOPEN);
    // SQLite usually hands back a connection even when opening fails, and it still has to be
    // closed, so the handle takes it.
    DatabaseHandle missing(raw);
    // No statement can be prepared on this connection, and that has to come back as a failure: an
    // empty list would look like a file without tables.
    EXPECT_FALSE(readFileTables(missing.get()).ok());
    EXPECT_FALSE(schemaVersion(missing.get()).ok());
}

}  // namespace
}  // namespace quillmoor::record
