// Short texts for figures on the live view: durations, sizes, rates and percentages.
#include "monitor/format.hpp"

#include <cmath>
#include <cstdio>

namespace quillmoor::monitor {
namespace {

std::string printed(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string twoUnits(long long big, const char* bigUnit, long long small, const char* smallUnit) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%lld%s%02lld%s", big, bigUnit, small, smallUnit);
    return buffer;
}

// A magnitude of at least 1 of a unit, with one decimal below 100 and none above; the text
// that would round up to `next` of this unit is left to the next unit instead.
std::string scaled(double value, double next, const char* const* units, int unitCount) {
    for (int unit = 0;; ++unit) {
        const bool last = unit == unitCount - 1;
        const std::string text = value < 99.95 ? printed("%.1f", value) : printed("%.0f", value);
        if (last || std::stod(text) < next) return text + units[unit];
        value /= next;
    }
}

}  // namespace

std::string formatDuration(double seconds) {
    if (!(seconds > 0)) return "0s";  // also NaN
    constexpr double cap = 9.0e15;    // keeps the conversion below defined
    const auto s = static_cast<long long>(std::floor(std::min(seconds, cap)));
    if (s < 60) return std::to_string(s) + "s";
    if (s < 3600) return twoUnits(s / 60, "m", s % 60, "s");
    if (s < 86400) return twoUnits(s / 3600, "h", s % 3600 / 60, "m");
    return twoUnits(s / 86400, "d", s % 86400 / 3600, "h");
}

std::string formatBytes(std::int64_t bytes) {
    if (bytes < 0) {
        // The most negative value has no positive counterpart; one byte less changes no text.
        std::string text(1, '-');
        text += formatBytes(bytes == INT64_MIN ? INT64_MAX : -bytes);
        return text;
    }
    if (bytes < 1024) return std::to_string(bytes) + " B";
    static const char* const units[] = {" KiB", " MiB", " GiB", " TiB", " PiB", " EiB"};
    return scaled(static_cast<double>(bytes) / 1024.0, 1024.0, units, 6);
}

std::string formatBytesPerMinute(double bytesPerMinute) {
    if (!std::isfinite(bytesPerMinute) || std::fabs(bytesPerMinute) < 0.5) return "0 B/min";
    const double magnitude = std::min(std::fabs(bytesPerMinute), 9.0e18);
    std::string text(1, bytesPerMinute > 0 ? '+' : '-');
    text += formatBytes(std::llround(magnitude));
    text += "/min";
    return text;
}

std::string formatPerSecond(double perSecond) {
    if (!std::isfinite(perSecond) || perSecond < 0.05) return "0/s";
    if (perSecond < 9.95) return printed("%.1f", perSecond) + "/s";
    if (perSecond < 999.5) return printed("%.0f", perSecond) + "/s";
    static const char* const units[] = {"k/s", "M/s", "G/s", "T/s"};
    return scaled(perSecond / 1000.0, 1000.0, units, 4);
}

std::string formatPercent(double fraction) {
    if (!std::isfinite(fraction) || fraction <= 0) return "0%";
    // Rounded down, so that 99.96% never shows as a full 100%.
    const double tenths = std::floor(std::min(fraction, 1.0e6) * 1000.0 + 1e-9);
    if (std::fmod(tenths, 10.0) == 0) return printed("%.0f", tenths / 10.0) + "%";
    return printed("%.1f", tenths / 10.0) + "%";
}

}  // namespace quillmoor::monitor
