// Short texts for the live view's own figures: uptime, clock times and round trips (the monitor
// formats durations, sizes and rates).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace quillmoor::live::screen {

/// A server's uptime: "04:05:06" under a day, "3d 04:05" from one day on.
std::string uptimeText(std::int64_t seconds);

/// The local wall-clock time of day, "HH:MM:SS".
std::string clockText(std::chrono::system_clock::time_point at);

/// A round trip in milliseconds, "3 ms", or "0.4 ms" under one.
std::string tookText(std::chrono::microseconds took);

}  // namespace quillmoor::live::screen
