// Short texts for figures on the live view: durations, sizes, rates and percentages.
#pragma once

#include <cstdint>
#include <string>

namespace quillmoor::monitor {

/// "4s", "2m05s", "1h02m", "3d04h": the two largest units, rounded down; negative gives "0s".
std::string formatDuration(double seconds);

/// "512 B", "1.5 KiB", "15.2 MiB", "152 GiB": binary units, one decimal below 100 of a unit,
/// none from 100 up; negative sizes carry a minus sign.
std::string formatBytes(std::int64_t bytes);

/// A size change per minute with its sign: "+1.5 MiB/min", "-512 B/min", "0 B/min".
std::string formatBytesPerMinute(double bytesPerMinute);

/// Events per second: "0/s", "0.5/s", "42/s", "1.2k/s", "3.4M/s".
std::string formatPerSecond(double perSecond);

/// A fraction as a percentage: 0.995 gives "99.5%", 1 gives "100%", 0 gives "0%".
/// Below 100 one decimal is shown unless it is zero.
std::string formatPercent(double fraction);

}  // namespace quillmoor::monitor
