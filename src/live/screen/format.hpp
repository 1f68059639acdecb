// Short texts for the live view's own figures: uptime, clock times and round trips (the monitor
// formats durations, sizes and rates).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillmoor::live::screen {

/// A server's uptime: "04:05:06" under a day, "3d 04:05" from one day on.
std::string uptimeText(std::int64_t seconds);

/// The local wall-clock time of day, "HH:MM:SS".
std::string clockText(std::chrono::system_clock::time_point at);

/// A round trip in milliseconds, "3 ms", or "0.4 ms" under one.
std::string tookText(std::chrono::microseconds took);

/// A client or server error in at most `cells` cells, made safe to show: its first line (the
/// lines after it only advise), and when that is too long its cause (what follows the last
/// ": ", such as "Connection refused") kept whole while the middle of what leads to it (a
/// socket's path) gives way to the ellipsis; a cause too long for that is shown alone.
std::string errorText(std::string_view error, int cells, std::string_view ellipsis = "…");

}  // namespace quillmoor::live::screen
