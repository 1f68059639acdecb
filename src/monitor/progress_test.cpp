// The share done and the rate of a long command.
#include "monitor/progress.hpp"

#include <gtest/gtest.h>

namespace quillmoor::monitor {
namespace {

TEST(Progress, FractionAndRateOnlyWhereTheyAreKnown) {
    Progress p{42, "VACUUM", "app", "public.t", "scanning heap", 500, 1000, "blocks"};
    EXPECT_DOUBLE_EQ(*fractionDone(p), 0.5);
    Progress unknown = p;
    unknown.total = 0;
    EXPECT_FALSE(fractionDone(unknown));
    Progress over = p;
    over.done = 1500;
    EXPECT_DOUBLE_EQ(*fractionDone(over), 1.0);

    ProgressSample before{100, {{42, "VACUUM", "app", "public.t", "scanning heap", 100, 1000, "blocks"}}};
    EXPECT_DOUBLE_EQ(*progressRate(before, 110, p), 40);
    EXPECT_FALSE(progressRate(before, 100, p));  // no time passed
    Progress other = p;
    other.pid = 43;
    EXPECT_FALSE(progressRate(before, 110, other));  // new there
    Progress back = p;
    back.done = 50;
    EXPECT_FALSE(progressRate(before, 110, back));  // a new pass started over
}

}  // namespace
}  // namespace quillmoor::monitor
