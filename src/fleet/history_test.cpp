// Tests of a fleet row's history: one peak per minute, gaps while down, the hour's bound.
#include "fleet/history.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quillmoor::fleet {
namespace {

constexpr double kMinute = 60;
constexpr double kStart = 1'800'000'000;  // a whole minute
const double kGap = std::nan("");

SparkValues connections(double used) {
    SparkValues v;
    v.fill(kGap);
    v[0] = used;
    return v;
}

// The series with NaN written as -1, so that a whole series compares at once.
std::vector<double> shown(const MinutePeaks& history, std::size_t figure = 0) {
    std::vector<double> out;
    for (double v : history.series(figure)) out.push_back(std::isnan(v) ? -1 : v);
    return out;
}

TEST(FleetHistory, EachMinuteKeepsItsPeakAndAMinuteWithoutSamplesIsAGap) {
    MinutePeaks h;
    EXPECT_TRUE(h.series(0).empty());
    h.add(kStart + 5, connections(10));
    h.add(kStart + 10, connections(30));  // the peak of the first minute
    h.add(kStart + 55, connections(20));
    h.add(kStart + 2 * kMinute, connections(12));  // the minute between had no answer
    h.add(kStart + 3 * kMinute + 1, connections(kGap));
    EXPECT_EQ(shown(h), (std::vector<double>{30, -1, 12, -1}));
    // A figure the samples never had is a gap throughout, not zero.
    EXPECT_EQ(shown(h, 5), (std::vector<double>{-1, -1, -1, -1}));
    EXPECT_TRUE(h.series(kSparkFigures.size()).empty());
}

TEST(FleetHistory, OnlyTheLastHourIsKeptAndAClockGoneBackStartsAfresh) {
    MinutePeaks h;
    for (int m = 0; m < 150; ++m) h.add(kStart + m * kMinute, connections(m));
    const auto kept = h.series(0);
    ASSERT_EQ(kept.size(), MinutePeaks::kMinutes);
    EXPECT_EQ(kept.front(), 90);
    EXPECT_EQ(kept.back(), 149);
    // A late answer from within the hour still counts in its own minute.
    h.add(kStart + 100 * kMinute, connections(500));
    EXPECT_EQ(h.series(0)[10], 500);
    // Another server behind the name, its clock an hour and more behind: a new history.
    h.add(kStart, connections(7));
    EXPECT_EQ(shown(h), (std::vector<double>{7}));
    // A clock that cannot be read adds nothing.
    h.add(std::nan(""), connections(99));
    EXPECT_EQ(shown(h), (std::vector<double>{7}));
}

}  // namespace
}  // namespace quillmoor::fleet
