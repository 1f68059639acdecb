// Texts a recording stores once each: every distinct value one row of its table, found again by
// a hash kept in memory, so that the file needs no index over them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "record/sqlite.hpp"

namespace quillmoor::record {

/// One table of (id INTEGER PRIMARY KEY, <column> TEXT): `texts` for statements, `names` for the
/// short names rows repeat.
class Dictionary {
public:
    Dictionary(sqlite3* db, std::string_view table, std::string_view column);
    bool prepared() const { return insert_->prepared(); }
    /// The row holding `value`, written when it is new; none when the write failed.
    std::optional<std::int64_t> id(std::string_view value);

private:
    std::unique_ptr<Statement> insert_;
    sqlite3* db_;
    std::unordered_map<std::uint64_t, std::int64_t> ids_;  // hash of a value to its row
};

/// 64-bit FNV-1a: how a dictionary finds a value it has written.
std::uint64_t textHash(std::string_view text);

}  // namespace quillmoor::record
