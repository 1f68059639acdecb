// A server's recent figures for its fleet row's sparkline, one peak per minute of the last hour.
#include "fleet/history.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillmoor::fleet {

namespace {

constexpr auto kHour = static_cast<std::int64_t>(MinutePeaks::kMinutes);

}  // namespace

void MinutePeaks::add(double epochSeconds, const SparkValues& values) {
    if (!std::isfinite(epochSeconds) || epochSeconds < 0) return;
    const auto number = static_cast<std::int64_t>(epochSeconds / 60);
    if (newest_ >= 0 && number <= newest_ - kHour) {
        minutes_ = {};
        newest_ = -1;
    }
    Minute& slot = minutes_[static_cast<std::size_t>(number % kHour)];
    if (slot.number != number) {
        slot.number = number;
        slot.peak.fill(std::numeric_limits<float>::quiet_NaN());
    }
    for (std::size_t f = 0; f < values.size(); ++f) {
        const auto v = static_cast<float>(values[f]);
        if (!std::isnan(v) && (std::isnan(slot.peak[f]) || v > slot.peak[f])) slot.peak[f] = v;
    }
    newest_ = std::max(newest_, number);
}

std::vector<double> MinutePeaks::series(std::size_t figure) const {
    std::vector<double> out;
    if (newest_ < 0 || figure >= kSparkFigures.size()) return out;
    // From the oldest minute still inside the hour, so that a young history does not lead with gaps.
    std::int64_t first = newest_;
    for (const Minute& m : minutes_)
        if (m.number >= 0 && m.number > newest_ - kHour && m.number < first) first = m.number;
    for (std::int64_t n = first; n <= newest_; ++n) {
        const Minute& m = minutes_[static_cast<std::size_t>(n % kHour)];
        out.push_back(m.number == n ? static_cast<double>(m.peak[figure]) : std::nan(""));
    }
    return out;
}

}  // namespace quillmoor::fleet
