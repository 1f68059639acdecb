// Texts a recording stores once each, found again by a hash kept in memory.
#include "record/dictionary.hpp"

#include <sqlite3.h>

#include <string>

namespace quillmoor::record {

std::uint64_t textHash(std::string_view text) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

Dictionary::Dictionary(sqlite3* db, std::string_view table, std::string_view column)
    : insert_(std::make_unique<Statement>(
          db, "INSERT INTO " + std::string(table) + " (" + std::string(column) + ") VALUES (?1)")),
      db_(db) {}

std::optional<std::int64_t> Dictionary::id(std::string_view value) {
    // Found again by its hash alone: two values of one recording sharing a 64-bit hash is not a
    // case worth a second look at the file.
    const std::uint64_t hash = textHash(value);
    if (auto it = ids_.find(hash); it != ids_.end()) return it->second;
    if (insert_->bind(1, value).run() != SQLITE_OK) return std::nullopt;
    const std::int64_t id = sqlite3_last_insert_rowid(db_);
    ids_.emplace(hash, id);
    return id;
}

}  // namespace quillmoor::record
