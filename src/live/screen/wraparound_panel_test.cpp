// The transaction-ID ages drawn with their shares and colours.
#include "live/screen/wraparound_panel.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "live/screen/styles.hpp"

namespace quillmoor::live::screen {
namespace {

using ::testing::HasSubstr;
namespace dash = platform::dash;

// With the limit at 2000M, 1600M is 1600/200 = 800% of the freeze age and 1600/2000 = 80% of the
// limit, while 250M gives 125% and 12.5%. The five lines fit in the eight rows, so none is cut.
TEST(WraparoundPanel, AgesTurnYellowPastTheFreezeAgeAndRedNearTheLimitWithTheHoldersNamed) {
    monitor::WraparoundSample s;
    s.freezeMaxAge = 200'000'000;
    s.databases = {{"old", 1'600'000'000}, {"aging", 250'000'000}, {"fresh", 20'000}};
    s.oldestBackendXminAge = 5'000'000;
    s.oldestBackendPid = 4242;
    s.oldestSlot = "standby1";
    s.oldestSlotXminAge = 3'000'000;
    s.tables = {{"public.events", 1'600'000'000}};
    dash::Canvas canvas(80, 8);
    drawWraparound(canvas, canvas.bounds(), s, dash::unicodeGlyphs());
    const auto lines = canvas.lines();
    EXPECT_EQ(wraparoundTitle(s), "Transaction-ID age  freeze at 200M, limit 2000M");
    EXPECT_THAT(lines[0], HasSubstr("old  1600M  800% of freeze age, 80% of limit"));
    // The style is read from the first cell of a row, which stands for the whole line because each
    // line is drawn in one style.
    EXPECT_EQ(canvas.at(0, 0).style, kAlarmStyle);
    EXPECT_THAT(lines[1], HasSubstr("aging  250M  125% of freeze age, 12.5% of limit"));
    EXPECT_EQ(canvas.at(0, 1).style, kWarnStyle);
    EXPECT_THAT(lines[2], HasSubstr("fresh  20000"));
    EXPECT_EQ(canvas.at(0, 2).style, kPlainStyle);
    // The prepared age is left unset, so the holders line has two parts. It takes row 3, between
    // the databases and the table.
    EXPECT_THAT(lines[3], HasSubstr("horizon held by pid 4242 5M old, slot standby1 3M old"));
    EXPECT_THAT(lines[4], HasSubstr("table public.events  1600M"));
}

}  // namespace
}  // namespace quillmoor::live::screen
