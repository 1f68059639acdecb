// How a recording's SQLite tables and values look in PostgreSQL.
#include "record/pg_copy_sql.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/text/ascii.hpp"
#include "platform/text/utf8.hpp"

namespace quillmoor::record {

namespace {

bool holds(const std::string& upper, const char* part) { return upper.find(part) != std::string::npos; }

// Enough digits that the server reads back the very same double.
std::string realText(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    char out[32];
    std::snprintf(out, sizeof out, "%.17g", v);
    return out;
}

std::string cleanText(std::string_view bytes) {
    if (bytes.find('\0') == std::string_view::npos && platform::text::validUtf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto rune = platform::text::decodeRune(bytes, i);
        if (rune.valid && rune.value != 0)
            out.append(bytes.substr(i, rune.size));
        else
            platform::text::appendUtf8(out, platform::text::replacementChar);
        i += rune.size;
    }
    return out;
}

std::optional<std::int64_t> wholeInteger(std::string_view text) {
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

std::optional<double> wholeReal(const std::string& text) {
    if (text.empty() || text.find_first_of(" \t\n") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return std::nullopt;
    return v;
}

std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "\\x";
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string tableName(std::string_view schema, std::string_view table) {
    return quoteIdent(schema) + "." + quoteIdent(table);
}

}  // namespace

PgType pgTypeFor(std::string_view declared) {
    const std::string upper = platform::text::asciiUpper(declared);
    if (holds(upper, "INT")) return PgType::Bigint;
    if (holds(upper, "CHAR") || holds(upper, "CLOB") || holds(upper, "TEXT")) return PgType::Text;
    if (holds(upper, "BLOB")) return PgType::Bytea;
    if (upper.find_first_not_of(' ') == std::string::npos) return PgType::Text;
    if (holds(upper, "REAL") || holds(upper, "FLOA") || holds(upper, "DOUB")) return PgType::Double;
    return PgType::Numeric;
}

const char* pgTypeName(PgType type) {
    switch (type) {
        case PgType::Bigint:
            return "bigint";
        case PgType::Double:
            return "double precision";
        case PgType::Numeric:
            return "numeric";
        case PgType::Text:
            return "text";
        case PgType::Bytea:
            return "bytea";
    }
    return "text";
}

std::string quoteIdent(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::optional<std::string> pgValue(PgType type, const SqliteValue& value) {
    using K = SqliteValue::Kind;
    if (value.kind == K::Null) return std::nullopt;
    if (type == PgType::Bytea) {
        if (value.kind == K::Integer) return hex(std::to_string(value.integer));
        if (value.kind == K::Real) return hex(realText(value.real));
        return hex(value.bytes);
    }
    if (type == PgType::Text) {
        if (value.kind == K::Integer) return std::to_string(value.integer);
        if (value.kind == K::Real) return realText(value.real);
        return cleanText(value.bytes);
    }
    if (value.kind == K::Blob) return std::nullopt;
    if (type == PgType::Bigint) {
        if (value.kind == K::Integer) return std::to_string(value.integer);
        if (value.kind == K::Real) {
            // The largest double below 2^63 is the last one that rounds into a bigint.
            if (!std::isfinite(value.real) || std::fabs(value.real) >= 9.2233720368547748e18)
                return std::nullopt;
            return std::to_string(std::llround(value.real));
        }
        if (auto v = wholeInteger(value.bytes)) return std::to_string(*v);
        return std::nullopt;
    }
    // Double and numeric.
    if (value.kind == K::Integer) return std::to_string(value.integer);
    double v = value.real;
    if (value.kind == K::Text) {
        const auto read = wholeReal(value.bytes);
        if (!read) return std::nullopt;
        v = *read;
    }
    // Not every server's numeric has infinities.
    if (type == PgType::Numeric && !std::isfinite(v)) return std::nullopt;
    return realText(v);
}

std::string createTableSql(std::string_view schema, std::string_view table,
                           const std::vector<CopyColumn>& columns) {
    std::string sql = "CREATE TABLE IF NOT EXISTS " + tableName(schema, table) + " (recording uuid NOT NULL";
    for (const auto& c : columns) sql += ", " + quoteIdent(c.name) + " " + pgTypeName(c.type);
    return sql + ")";
}

std::string addColumnSql(std::string_view schema, std::string_view table, const CopyColumn& column) {
    return "ALTER TABLE " + tableName(schema, table) + " ADD COLUMN IF NOT EXISTS " +
           quoteIdent(column.name) + " " + pgTypeName(column.type);
}

std::string insertSql(std::string_view schema, std::string_view table, const std::vector<CopyColumn>& columns,
                      std::size_t rows) {
    std::string sql = "INSERT INTO " + tableName(schema, table) + " (recording";
    for (const auto& c : columns) sql += ", " + quoteIdent(c.name);
    sql += ") VALUES ";
    std::size_t n = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        sql += r ? ", (" : "(";
        for (std::size_t c = 0; c <= columns.size(); ++c) sql += (c ? ", $" : "$") + std::to_string(++n);
        sql += ")";
    }
    return sql;
}

}  // namespace quillmoor::record
