// Which servers can be watched, and what each version offers.
#include "monitor/version.hpp"

#include <gtest/gtest.h>

namespace quillmoor::monitor {
namespace {

// Pins the version text, the refusal of old servers and the feature flags to exact numbers, many
// of them at the first release of a major version, where a comparison off by one would show.
// Features are compared as whole structures, so a flag that comes on too early fails just like one
// that is missing.
TEST(Version, NumbersReadAsPeopleWriteThem) {
    // 90624 is read the old way: 90624 / 10000 = 9, 90624 / 100 % 100 = 6, 90624 % 100 = 24.
    // 100023 is past the change of layout and has two parts, 10 and 23.
    const struct {
        int number;
        const char* text;
    } cases[] = {{150010, "15.10"}, {120022, "12.22"}, {180000, "18.0"},
                 {110022, "11.22"}, {90624, "9.6.24"}, {100023, "10.23"}};
    for (const auto& c : cases) EXPECT_EQ(versionText(c.number), c.text) << c.number;
}

TEST(Version, OnlyServersOlderThan12AreRefusedWithTheirVersionNamed) {
    EXPECT_EQ(unsupportedReason(110022),
              "PostgreSQL 11.22 is too old for the live view, which watches PostgreSQL 12 and later");
    EXPECT_EQ(unsupportedReason(90624),
              "PostgreSQL 9.6.24 is too old for the live view, which watches PostgreSQL 12 and later");
    // 120000 is the lowest number accepted, and there is no upper bound: 190000 is above the
    // newest known version and still passes.
    for (int watched : {120000, 120022, 150010, 180007, 190000})
        EXPECT_FALSE(unsupportedReason(watched)) << watched;
    // A connection that could not tell (a broken one gives 0) is not refused for it.
    EXPECT_FALSE(unsupportedReason(0));
}

TEST(Version, EachFeatureStartsWithItsVersion) {
    // Version 12 is the default structure with every flag off. Each later expectation starts as a
    // copy of the one before, so a feature once gained must stay.
    ServerFeatures v12;
    EXPECT_EQ(featuresOf(120022), v12);
    ServerFeatures v13 = v12;
    v13.leaderPid = v13.progressAnalyze = v13.progressBasebackup = true;
    v13.slotWalStatus = v13.statementsExecTime = true;
    EXPECT_EQ(featuresOf(130000), v13);
    ServerFeatures v14 = v13;
    v14.queryId = v14.progressCopy = true;
    v14.lockWaitStart = v14.statementsTopLevel = true;
    EXPECT_EQ(featuresOf(140023), v14);
    EXPECT_EQ(featuresOf(150010), v14);
    ServerFeatures v16 = v14;
    v16.statIo = true;
    EXPECT_EQ(featuresOf(160014), v16);
    ServerFeatures v17 = v16;
    v17.statCheckpointer = true;
    EXPECT_EQ(featuresOf(170000), v17);
    EXPECT_EQ(featuresOf(180007), v17);
}

}  // namespace
}  // namespace quillmoor::monitor
