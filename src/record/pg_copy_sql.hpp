// How a recording's SQLite tables and values look in PostgreSQL: column types, quoted names,
// values as text parameters, and the statements that make and fill the copies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::record {

/// The PostgreSQL type a copied column gets.
enum class PgType { Bigint, Double, Numeric, Text, Bytea };

/// The type for a column declared `declared` in SQLite, by the rules SQLite itself uses to give a
/// column its affinity: INT anywhere is bigint; CHAR, CLOB or TEXT is text; BLOB is bytea; REAL,
/// FLOA or DOUB is double precision; no type at all is text (such a column holds anything, and
/// text takes anything); every other name (NUMERIC, DECIMAL, BOOLEAN, DATE, ...) is numeric.
PgType pgTypeFor(std::string_view declared);

/// The type's name in a CREATE or ALTER statement.
const char* pgTypeName(PgType type);

/// The name in double quotes, every double quote in it doubled: safe for any name, reserved
/// words (`user`) included.
std::string quoteIdent(std::string_view name);

/// One SQLite value as read from a row; SQLite types its values one by one, whatever the column
/// was declared as.
struct SqliteValue {
    enum class Kind { Null, Integer, Real, Text, Blob } kind = Kind::Null;
    std::int64_t integer = 0;
    double real = 0;
    std::string bytes;  ///< a text's or a blob's bytes
};

/// The value as the text parameter a column of `type` reads, or nullopt for NULL. A value that
/// the column cannot hold without being made up becomes NULL rather than failing the batch for
/// good: a real into bigint is rounded when it is finite and in range, a text into a number
/// must read as that number whole. Texts lose NUL bytes and invalid UTF-8 to U+FFFD, which no
/// PostgreSQL text may hold; bytea takes any value's bytes in hex.
std::optional<std::string> pgValue(PgType type, const SqliteValue& value);

/// One column of a copied table.
struct CopyColumn {
    std::string name;
    PgType type = PgType::Text;
    bool operator==(const CopyColumn&) const = default;
};

/// The statement that makes `schema.table` with a `recording` uuid column first and then the
/// columns, when it is not there yet.
std::string createTableSql(std::string_view schema, std::string_view table,
                           const std::vector<CopyColumn>& columns);

/// The statement that adds a column when the table lacks it.
std::string addColumnSql(std::string_view schema, std::string_view table, const CopyColumn& column);

/// The statement that inserts `rows` rows of (recording, columns...) as parameters $1, $2, ...
std::string insertSql(std::string_view schema, std::string_view table, const std::vector<CopyColumn>& columns,
                      std::size_t rows);

}  // namespace quillmoor::record
