// The live view as the fleet opens it: a "servers" tab leads its bar, and its key leads back.
#include <gtest/gtest.h>

#include "live/screen/keys.hpp"
#include "live/screen/panels.hpp"

namespace quillmoor::live::screen {
namespace {

TEST(FleetLiveHook, OpenedFromTheFleetTheLiveViewShowsAServersTabFirst) {
    ViewState state;
    LiveInputs in;
    const auto& glyphs = platform::dash::glyphsFor(true);
    const std::string alone = drawLive(in, state, 80, 24, glyphs).line(0);
    EXPECT_EQ(alone.find("servers"), std::string::npos);
    in.serversTab = true;
    const auto canvas = drawLive(in, state, 80, 24, glyphs);
    const std::string bar = canvas.line(0);
    const auto servers = bar.find("servers"), sessions = bar.find("sessions");
    ASSERT_NE(servers, std::string::npos) << bar;
    ASSERT_NE(sessions, std::string::npos) << bar;
    EXPECT_LT(servers, sessions);
    // The sessions tab is still the one shown: its name is drawn bold, the servers tab's not.
    EXPECT_TRUE(canvas.at(static_cast<int>(sessions), 0).style.bold);
    EXPECT_FALSE(canvas.at(static_cast<int>(servers), 0).style.bold);
}

TEST(FleetLiveHook, ZeroIsTheServersTabKeyOnThePanelsOnly) {
    const auto zero = platform::term::KeyEvent::character('0');
    EXPECT_EQ(actionForKey(zero, ModalKind::None, true), Action::ServersTab);
    EXPECT_EQ(actionForKey(zero, ModalKind::Help, true), Action::None);
    ViewState state;
    const Effects effects = applyAction(state, Action::ServersTab, nullptr, 10);
    EXPECT_FALSE(effects.quit);  // a view not opened from the fleet stays where it is
    EXPECT_EQ(state.tab, LiveTab::Sessions);
}

}  // namespace
}  // namespace quillmoor::live::screen
