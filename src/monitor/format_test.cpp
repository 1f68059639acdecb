/*
 * Pins the exact texts of the live view's figures with tables of input and expected output, one
 * test for each kind of figure. The rows crowd around the points where the unit or the number of
 * decimals changes, and add zero, negative, NaN and extreme inputs where the type allows them.
 */
#include "monitor/format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillmoor::monitor {
namespace {

// Units are cut, not rounded, so 59.9 stays "59s". Infinity is capped at 9.0e15 seconds, which is
// 104166666666 whole days and 16 hours.
TEST(Format, Durations) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0, "0s"},
        {-3, "0s"},
        {std::nan(""), "0s"},
        {0.9, "0s"},
        {4.99, "4s"},
        {59.9, "59s"},
        {60, "1m00s"},
        {125, "2m05s"},
        {3599, "59m59s"},
        {3600, "1h00m"},
        {3720, "1h02m"},
        {86399, "23h59m"},
        {86400, "1d00h"},
        {3 * 86400 + 4 * 3600 + 59, "3d04h"},
        {400 * 86400.0, "400d00h"},
        {std::numeric_limits<double>::infinity(), "104166666666d16h"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(formatDuration(seconds), text) << seconds;
}

// One decimal is kept below 99.95 of a unit: 102340 bytes are 99.94 KiB and give "99.9", 102350
// are 99.951 and give "100". The minimum has no positive counterpart, so it is formatted from the
// maximum.
TEST(Format, Sizes) {
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "0 B"},
        {512, "512 B"},
        {1023, "1023 B"},
        {1024, "1.0 KiB"},
        {1536, "1.5 KiB"},
        {1024 * 1024 + 512 * 1024, "1.5 MiB"},
        {15'938'355, "15.2 MiB"},
        {102'340, "99.9 KiB"},
        {102'350, "100 KiB"},
        {1024 * 1024 - 1, "1.0 MiB"},  // 1023.999 KiB would read 1024 KiB
        {163'208'757'248, "152 GiB"},
        {-2048, "-2.0 KiB"},
        {std::numeric_limits<std::int64_t>::max(), "8.0 EiB"},
        {std::numeric_limits<std::int64_t>::min(), "-8.0 EiB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(formatBytes(bytes), text) << bytes;
}

TEST(Format, Rates) {
    const std::vector<std::pair<double, std::string>> growth = {
        {0, "0 B/min"},       {0.4, "0 B/min"},          {1536.0 * 1024, "+1.5 MiB/min"},
        {-512, "-512 B/min"}, {std::nan(""), "0 B/min"},
    };
    for (const auto& [value, text] : growth) EXPECT_EQ(formatBytesPerMinute(value), text) << value;
    // The limits sit where rounding would add a digit: 9.96 would print as "10.0", so it drops its
    // decimal, and 999.6 would print as "1000", so it becomes 0.9996 thousand, shown as "1.0k/s".
    const std::vector<std::pair<double, std::string>> perSecond = {
        {0, "0/s"},
        {0.01, "0/s"},
        {-4, "0/s"},
        {0.5, "0.5/s"},
        {9.9, "9.9/s"},
        {9.96, "10/s"},
        {42.4, "42/s"},
        {999.4, "999/s"},
        {999.6, "1.0k/s"},
        {1234, "1.2k/s"},
        {150'000, "150k/s"},
        {3'400'000, "3.4M/s"},
        {std::numeric_limits<double>::infinity(), "0/s"},
    };
    for (const auto& [value, text] : perSecond) EXPECT_EQ(formatPerSecond(value), text) << value;
}

// Tenths of a percent are rounded down: 0.9999 is 999.9 tenths, cut to 999, hence "99.9%", and
// 0.0004 is 0.4 tenths, cut to 0. Fractions above 1 are not clamped to 100%.
TEST(Format, Percentages) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0, "0%"},    {-0.2, "0%"}, {std::nan(""), "0%"}, {0.995, "99.5%"}, {0.9999, "99.9%"}, {1, "100%"},
        {0.5, "50%"}, {0.8, "80%"}, {0.123, "12.3%"},     {0.0004, "0%"},   {1.25, "125%"},
    };
    for (const auto& [fraction, text] : cases) EXPECT_EQ(formatPercent(fraction), text) << fraction;
}

}  // namespace
}  // namespace quillmoor::monitor
