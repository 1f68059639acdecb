// The activity log: the entry record and the operation that appends it to the log file.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace quillmoor::logger {

/// A field value: text or a signed integer.
using FieldValue = std::variant<std::string, std::int64_t>;
/// Fields by key; std::map keeps them in ascending byte order of the key.
using Fields = std::map<std::string, FieldValue>;

/// One activity-log entry. `Type` is "info", "warn" or "error".
struct Log {
    std::string Type;
    ::quillmoor::logger::Fields Fields;
    std::string LogDetail;
};

/// Appends the entry to the activity log. Never fails towards the caller: failures are reported
/// on the terminal and swallowed.
void Lgr(const Log& entry);

class Writer;

/// The second half of Lgr: opens the log file at `path` in append mode and makes it the
/// writer's destination (standard error stays the destination when it cannot be opened), then
/// writes the entry at the level its Type names.
void logToFile(const Log& entry, const std::string& path, Writer& writer);

}  // namespace quillmoor::logger
