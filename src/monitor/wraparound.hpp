// How close the server is to transaction-ID wraparound, and what holds the horizon back.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "monitor/sampler.hpp"
#include "platform/sys/result.hpp"

namespace quillmoor::monitor {

/// The age of the oldest unfrozen transaction ID of one database or table.
struct XidAge {
    std::string name;  ///< a database, or a schema-qualified table of the connected database
    std::int64_t age = 0;
    bool operator==(const XidAge&) const = default;
};

/// One reading.
struct WraparoundSample {
    std::int64_t freezeMaxAge = 200'000'000;  ///< autovacuum_freeze_max_age
    std::vector<XidAge> databases;            ///< oldest first
    std::vector<XidAge> tables;               ///< the connected database's oldest, oldest first
    /// What keeps old rows from being frozen: the oldest snapshot of a running transaction and
    /// its pid, the oldest slot, the oldest prepared transaction; none where there is none.
    std::optional<std::int64_t> oldestBackendXminAge;
    std::int64_t oldestBackendPid = 0;
    std::optional<std::int64_t> oldestSlotXminAge;
    std::string oldestSlot;
    std::optional<std::int64_t> oldestPreparedAge;
    bool operator==(const WraparoundSample&) const = default;
};

/// The transaction-ID space a database may use before the server stops taking writes.
inline constexpr std::int64_t kWraparoundLimit = 2'000'000'000;

/// How worrying an age is: past autovacuum_freeze_max_age autovacuum is forcing freezes
/// (warning); past three quarters of the limit it is an emergency (alarm).
enum class AgeLevel { Fine, Warning, Alarm };
AgeLevel ageLevel(std::int64_t age, std::int64_t freezeMaxAge);

/// The statement; `tableLimit` oldest tables of the connected database.
std::string wraparoundStatement(std::size_t tableLimit, std::chrono::milliseconds timeout);

/// Reads it.
platform::sys::Result<WraparoundSample> sampleWraparound(const Exec& exec, std::size_t tableLimit,
                                                         std::chrono::milliseconds timeout);

}  // namespace quillmoor::monitor
