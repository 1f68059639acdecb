// The figures past which the live view colours a cell: one set for every screen that shows them.
#pragma once

namespace quillmoor::live::screen {

/// Connections in use as a fraction of the server's limit: warning, then alarm.
inline constexpr double kConnectionsWarn = 0.80;
inline constexpr double kConnectionsAlarm = 0.95;
/// A query's (or an open transaction's) age in seconds: warning, then alarm.
inline constexpr double kAgeWarnSeconds = 60;
inline constexpr double kAgeAlarmSeconds = 600;
/// A cache-hit ratio under this is a warning.
inline constexpr double kCacheHitWarn = 0.9;
/// Replication lag in seconds: warning, then alarm.
inline constexpr double kLagWarnSeconds = 10;
inline constexpr double kLagAlarmSeconds = 60;
/// Transaction-ID age: warning at the server's default forced-vacuum age, alarm halfway to
/// wrap-around.
inline constexpr double kXidAgeWarn = 200'000'000;
inline constexpr double kXidAgeAlarm = 1'000'000'000;

}  // namespace quillmoor::live::screen
