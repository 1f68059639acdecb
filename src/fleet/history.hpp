// A server's recent figures for its fleet row's sparkline: the largest value of each minute of
// the last hour, in a fixed amount of memory however many samples come.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "record/trend.hpp"

namespace quillmoor::fleet {

/// The figures a fleet row can draw, in the order the key steps through them; each is one a
/// server in trouble has too much of, so the peak of a minute is the value worth keeping.
inline constexpr std::array<record::Figure, 6> kSparkFigures{
    record::Figure::ConnectionsUsed, record::Figure::Active,           record::Figure::IdleInTransaction,
    record::Figure::Waiting,         record::Figure::CommitsPerSecond, record::Figure::ReplicationLag};

/// One sample's values of kSparkFigures, in that order; NaN where the sample has none.
using SparkValues = std::array<double, kSparkFigures.size()>;

/// The largest value of each figure in each of the last 60 minutes by the server's clock.
class MinutePeaks {
public:
    static constexpr std::size_t kMinutes = 60;

    /// Adds a sample taken at `epochSeconds` (the server's clock). A clock that went back past
    /// the hour (another server behind the same name) starts the history afresh.
    void add(double epochSeconds, const SparkValues& values);
    /// The peaks of kSparkFigures[figure] from the oldest minute kept to the newest; NaN for a
    /// minute without a sample (the server was down) or without the figure.
    std::vector<double> series(std::size_t figure) const;

private:
    struct Minute {
        std::int64_t number = -1;  // minutes since 1970; -1: never filled
        std::array<float, kSparkFigures.size()> peak{};
    };
    std::array<Minute, kMinutes> minutes_{};
    std::int64_t newest_ = -1;
};

}  // namespace quillmoor::fleet
