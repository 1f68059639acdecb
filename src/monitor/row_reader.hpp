// Reading the cells of one result row, keeping the first failure for one report.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/outside_text.hpp"
#include "platform/pg/result.hpp"

namespace quillmoor::monitor {

// Reads the cells of one row; the first failure is kept and later reads give neutral values,
// so that a row is decoded in one pass and its error reported once.
class RowReader {
public:
    RowReader(const platform::pg::QueryResult& result, int row) : result_(result), row_(row) {}

    std::int64_t integer(int column) {
        auto value = result_.integer(row_, column);
        if (value) return value.value();
        fail(column, value.error());
        return 0;
    }
    std::optional<std::int64_t> optionalInteger(int column) {
        if (result_.isNull(row_, column)) return std::nullopt;
        return integer(column);
    }
    /// Empty for NULL.
    std::string text(int column) {
        if (result_.isNull(row_, column)) return {};
        auto value = result_.text(row_, column);
        if (value) return std::move(value).value();
        fail(column, value.error());
        return {};
    }
    /// The bytes of a bytea cell in the server's hex output ("\\x4142"); empty for NULL. Text the
    /// client could not be sent in its encoding comes this way, to be decoded here.
    std::string bytes(int column) {
        const std::string cell = text(column);
        if (cell.empty()) return {};
        auto bytes = bytesOfHex(cell);
        if (bytes) return std::move(*bytes);
        fail(column, "not bytes in hex: \"" + cell.substr(0, 40) + "\"");
        return {};
    }
    /// Text fetched as bytes (see asBytes), decoded by the encoding it was written in; empty for
    /// NULL.
    std::string outsideText(int column, int encodingId) {
        return decodeOutsideText(bytes(column), encodingId);
    }
    /// A number of things (sessions): never negative.
    std::int64_t count(int column) {
        const std::int64_t value = integer(column);
        if (value >= 0) return value;
        fail(column, "not a count: " + std::to_string(value));
        return 0;
    }
    std::optional<double> optionalReal(int column) {
        if (result_.isNull(row_, column)) return std::nullopt;
        const std::string cell = text(column);
        double value = 0;
        const auto [end, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
        if (ec != std::errc() || end != cell.data() + cell.size() || !std::isfinite(value)) {
            fail(column, "not a number: \"" + cell.substr(0, 40) + "\"");
            return std::nullopt;
        }
        return value;
    }
    /// Decimal integers separated by commas; empty text gives none.
    std::vector<std::int64_t> integerList(int column) {
        std::vector<std::int64_t> values;
        const std::string cell = text(column);
        std::string_view rest = cell;
        while (!rest.empty()) {
            const auto comma = rest.find(',');
            auto value = platform::pg::parseDecimalInt64(rest.substr(0, comma));
            if (!value) {
                fail(column, "not a list of integers: \"" + cell.substr(0, 40) + "\"");
                return {};
            }
            values.push_back(*value);
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
        return values;
    }

    const std::optional<std::string>& error() const { return error_; }

private:
    void fail(int column, const std::string& why) {
        if (!error_) error_ = "row " + std::to_string(row_ + 1) + ", column " + std::to_string(column + 1) + ": " + why;
    }
    const platform::pg::QueryResult& result_;
    int row_;
    std::optional<std::string> error_;
};

}  // namespace quillmoor::monitor
