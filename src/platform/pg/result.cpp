// Releasing and reading statement results.
#include "platform/pg/result.hpp"

#include <limits>
#include <new>
#include <stdexcept>

#include "platform/pg/libpq.hpp"

namespace quillmoor::platform::pg {

// Scans once from the left, keeping the value negative throughout and turning it round at the end
// when there was no minus sign. Only one sign is removed, so a second one fails the digit check.
std::optional<std::int64_t> parseDecimalInt64(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Accumulate towards the negative side, whose range is one larger, so that the minimum value
    // parses without overflow.
    constexpr std::int64_t minimum = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        // Asks beforehand whether value * 10 - digit would fall below the minimum; division rounds
        // towards zero, which makes the bound exact. With value -922337203685477580, digit 8 has
        // that same number as its bound and gives the minimum, while digit 9 has the bound
        // -922337203685477579 and is refused.
        if (value < (minimum + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so "9223372036854775808" is refused here and
        // negating it would overflow.
        if (value == minimum) return std::nullopt;
        value = -value;
    }
    return value;
}

QueryResult::~QueryResult() {
    if (result_ != nullptr) lib_->PQclear(result_);
}

// The old result is released through its own library before both pointers are replaced. Without
// the self-check, assigning a result to itself would release it and then lose it.
QueryResult& QueryResult::operator=(QueryResult&& other) noexcept {
    if (this != &other) {
        if (result_ != nullptr) lib_->PQclear(result_);
        lib_ = other.lib_;
        result_ = other.result_;
        other.result_ = nullptr;
        notices_ = std::move(other.notices_);
    }
    return *this;
}

// An empty or moved-from result counts no rows, so the range checks in the readers fail before
// they reach lib_, which may be null.
int QueryResult::rowCount() const { return result_ == nullptr ? 0 : lib_->PQntuples(result_); }

int QueryResult::columnCount() const { return result_ == nullptr ? 0 : lib_->PQnfields(result_); }

unsigned QueryResult::columnType(int column) const {
    if (column < 0 || column >= columnCount()) return 0;
    return lib_->PQftype(result_, column);
}

// False also covers a cell that does not exist, so it does not prove that there is a value to
// read.
bool QueryResult::isNull(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return false;
    return lib_->PQgetisnull(result_, row, column) != 0;
}

// The range checks must come before the NULL check, which needs a real cell. Both text and integer
// call this first and read the cell only when it gives nullopt.
std::optional<std::string> QueryResult::cellError(int row, int column) const {
    const std::string where = "row " + std::to_string(row) + " column " + std::to_string(column);
    if (row < 0 || row >= rowCount())
        return "no " + where + ": the result has " + std::to_string(rowCount()) + " rows";
    if (column < 0 || column >= columnCount())
        return "no " + where + ": the result has " + std::to_string(columnCount()) + " columns";
    if (lib_->PQgetisnull(result_, row, column) != 0) return "cannot read NULL at " + where;
    return std::nullopt;
}

sys::Result<std::string> QueryResult::text(int row, int column) const {
    if (auto error = cellError(row, column))
        return sys::Result<std::string>::failure(sys::ErrorKind::Decoding, *error);
    // The length is passed explicitly so that zero bytes inside a value are kept. The string is a
    // copy and stays valid after the result is released.
    return sys::Result<std::string>::success(
        std::string(lib_->PQgetvalue(result_, row, column),
                    static_cast<std::size_t>(lib_->PQgetlength(result_, row, column))));
}

sys::Result<std::int64_t> QueryResult::integer(int row, int column) const {
    using R = sys::Result<std::int64_t>;
    if (auto error = cellError(row, column)) return R::failure(sys::ErrorKind::Decoding, *error);
    // Points into the result's own memory; it is copied only for the error text.
    const std::string_view cell(lib_->PQgetvalue(result_, row, column),
                                static_cast<std::size_t>(lib_->PQgetlength(result_, row, column)));
    const unsigned type = lib_->PQftype(result_, column);
    // The type changes only the wording of the error; cells of every type go through the same
    // parser.
    const bool integerType = type == int2Type || type == int4Type || type == int8Type;
    if (auto value = parseDecimalInt64(cell)) return R::success(*value);
    const std::string kind = integerType ? "integer column" : "text";
    return R::failure(sys::ErrorKind::Decoding, "cannot read " + kind + " \"" + std::string(cell) +
                                                    "\" at row " + std::to_string(row) + " column " +
                                                    std::to_string(column) + " as a 64-bit integer");
}

QueryResult makeResult(const std::vector<ColumnDef>& columns, const std::vector<std::vector<Cell>>& rows) {
    auto loaded = libpq();
    if (!loaded) throw std::runtime_error(loaded.error());
    const Libpq& lib = *loaded.value();
    PGresult* raw = lib.PQmakeEmptyPGresult(nullptr, PGRES_TUPLES_OK);
    if (raw == nullptr) throw std::bad_alloc();
    // Owned from here on, so the throws below release the result.
    QueryResult owned(lib, raw);
    std::vector<PGresAttDesc> descriptions(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        descriptions[i] = PGresAttDesc{};
        // The name is only borrowed from columns; the client makes its own copy in
        // PQsetResultAttrs, which never writes to it.
        descriptions[i].name = const_cast<char*>(columns[i].name.c_str());
        descriptions[i].typid = columns[i].type;
        // In both fields -1 is PostgreSQL's mark for no fixed value: a type of variable length,
        // and no type modifier.
        descriptions[i].typlen = -1;
        descriptions[i].atttypmod = -1;
    }
    if (lib.PQsetResultAttrs(raw, static_cast<int>(descriptions.size()), descriptions.data()) == 0)
        throw std::bad_alloc();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Checked before the cells are indexed, since a short row would be read past its end.
        if (rows[r].size() != columns.size())
            throw std::invalid_argument("makeResult: row width differs from columns");
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const Cell& cell = rows[r][c];
            // The client copies the value; a length of -1 marks NULL.
            char* value = cell ? const_cast<char*>(cell->data()) : nullptr;
            const int length = cell ? static_cast<int>(cell->size()) : -1;
            // Setting a cell in the row just past the last one adds that row, so rows must be
            // filled in ascending order.
            if (lib.PQsetvalue(raw, static_cast<int>(r), static_cast<int>(c), value, length) == 0)
                throw std::bad_alloc();
        }
    }
    return owned;
}

}  // namespace quillmoor::platform::pg
