// How worrying a transaction-ID age is.
#include "monitor/wraparound.hpp"

#include <gtest/gtest.h>

namespace quillmoor::monitor {
namespace {

TEST(AgeLevel, PastTheFreezeAgeIsAWarningPastThreeQuartersOfTheLimitAnAlarm) {
    struct Case {
        std::int64_t age, freezeMaxAge;
        AgeLevel level;
    };
    const Case cases[] = {
        {0, 200'000'000, AgeLevel::Fine},
        {199'999'999, 200'000'000, AgeLevel::Fine},
        {200'000'000, 200'000'000, AgeLevel::Warning},
        {1'499'999'999, 200'000'000, AgeLevel::Warning},
        {1'500'000'000, 200'000'000, AgeLevel::Alarm},
        // A freeze age set above the alarm line does not hide the alarm.
        {1'600'000'000, 1'800'000'000, AgeLevel::Alarm},
        {-5, 200'000'000, AgeLevel::Fine},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ageLevel(c.age, c.freezeMaxAge), c.level) << c.age << " " << c.freezeMaxAge;
}

}  // namespace
}  // namespace quillmoor::monitor
