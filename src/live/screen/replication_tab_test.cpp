// The replication tab and headline on crafted samples of a primary and of a standby.
#include "live/screen/replication_tab.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillmoor::live::screen {
namespace {

using ::testing::HasSubstr;
namespace dash = platform::dash;

// Draws the replication tab on a canvas in memory and looks for pieces of text in the result, next
// to checks of the headline made from the same sample. The helper joins the canvas lines into one
// string, so the tests hold whatever line a figure lands on. The samples are a primary with one
// sender, a standby, an empty sample and no sample at all.
std::string screenText(const monitor::ReplicationSample* s, int width, int height) {
    dash::Canvas canvas(width, height);
    drawReplication(canvas, canvas.bounds(), true, s, dash::unicodeGlyphs());
    std::string all;
    for (const auto& line : canvas.lines()) all += line + "\n";
    return all;
}

TEST(ReplicationTab, APrimaryShowsEachStandbysLagAndItsSlots) {
    monitor::ReplicationSample s;
    monitor::WalSender w;
    w.pid = 900;
    w.application = "replica1";
    w.state = "streaming";
    w.syncState = "async";
    w.sentLagBytes = 0;
    w.replayLagBytes = 3 * 1024 * 1024;
    // 1.25 is exact in binary and lies midway between two tenths; the tie goes to the even digit,
    // hence "1.2s" in both the table and the headline.
    w.replayLagSeconds = 1.25;
    s.senders = {w};
    // 5 shifted left by 30 is 5 GiB, which does not fit in 32 bits, hence the LL.
    s.slots = {{"replica1_slot", "physical", "", true, 4096, "reserved", std::nullopt},
               {"forgotten", "logical", "shop", false, 5LL << 30, "unreserved", 1234}};
    const std::string text = screenText(&s, 100, 20);
    EXPECT_THAT(text, HasSubstr("replica1"));
    EXPECT_THAT(text, HasSubstr("3.0 MiB"));
    EXPECT_THAT(text, HasSubstr("1.2s"));
    EXPECT_THAT(text, HasSubstr("forgotten"));
    EXPECT_THAT(text, HasSubstr("5.0 GiB"));
    EXPECT_THAT(text, HasSubstr("unreserved"));
    EXPECT_EQ(replicationHeadline(s), "1 standby, lag 1.2s");
}

TEST(ReplicationTab, AStandbyShowsWhatItHasNotReplayedAndSince) {
    monitor::ReplicationSample s;
    s.standby = true;
    s.position = monitor::StandbyPosition{8192, 42.0, "2026-12-21 03:12:00+00", true};
    const std::string text = screenText(&s, 80, 20);
    EXPECT_THAT(text, HasSubstr("this server is a standby, streaming from its primary"));
    EXPECT_THAT(text, HasSubstr("received, not yet replayed: 8.0 KiB"));
    EXPECT_THAT(text, HasSubstr("2026-12-21 03:12:00+00, 42s ago"));
    EXPECT_EQ(replicationHeadline(s), "standby, streaming, replay 42s behind");
}

TEST(ReplicationTab, NothingToShowSaysSo) {
    monitor::ReplicationSample s;
    const std::string text = screenText(&s, 80, 20);
    EXPECT_THAT(text, HasSubstr("no standby is connected"));
    EXPECT_THAT(text, HasSubstr("no replication slot"));
    EXPECT_EQ(replicationHeadline(s), "");
    // A null sample gives the default waiting text, not the messages for an empty sample.
    EXPECT_THAT(screenText(nullptr, 80, 5), HasSubstr("reading replication..."));
}

}  // namespace
}  // namespace quillmoor::live::screen
