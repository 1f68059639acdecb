// The dashboard's tab bar: its tabs, rectangle and styles.
#include "live/screen/tab_bar.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmoor::live::screen {
namespace {

namespace dash = platform::dash;

// Checks the dashboard's tab bar twice: with a made-up theme, to show that each theme colour lands
// in its own slot, and with the toolkit's default theme, to pin the colours a tab ends up with.
TEST(TabsTest, TabBarHasThreeTabsFirstActiveBorderlessInItsRectangle) {
    dash::Theme theme;
    // Four different colours, so that two theme fields swapped by mistake fail a check below.
    theme.tabActive = dash::Style{dash::Colour::Magenta, dash::Colour::Default};
    theme.tabInactive = dash::Style{dash::Colour::Green, dash::Colour::Default};
    theme.blockTitle = dash::Style{dash::Colour::Blue, dash::Colour::Default};
    theme.blockBorder = dash::Style{dash::Colour::Cyan, dash::Colour::Default};
    const dash::TabBar tabs = dashboardTabs(theme);

    EXPECT_EQ(tabs.names(), (std::vector<std::string>{"sessions", "disk", ""}));
    EXPECT_EQ(tabs.active(), 0u);
    EXPECT_EQ(tabs.block.rect, (dash::Rect{0, 1, 100, 4}));
    // The rectangle's far edges are exclusive: 100 - 0 gives 100 columns and 4 - 1 gives 3 rows.
    EXPECT_EQ(tabs.block.rect.width(), 100);
    EXPECT_EQ(tabs.block.rect.height(), 3);
    EXPECT_FALSE(tabs.block.border);
    EXPECT_EQ(tabs.activeStyle, theme.tabActive);
    EXPECT_EQ(tabs.inactiveStyle, theme.tabInactive);
    EXPECT_EQ(tabs.block.titleStyle, theme.blockTitle);
    EXPECT_EQ(tabs.block.borderStyle, theme.blockBorder);
}

TEST(TabsTest, WithTheToolkitThemeTheActiveTabIsRedAndTheOthersWhite) {
    const dash::TabBar tabs = dashboardTabs(dash::defaultTheme());
    // Tab 0 is active from the start, so it alone takes the active style.
    EXPECT_EQ(tabs.styleOf(0), (dash::Style{dash::Colour::Red, dash::Colour::Default}));
    EXPECT_EQ(tabs.styleOf(1), (dash::Style{dash::Colour::White, dash::Colour::Default}));
    EXPECT_EQ(tabs.styleOf(2), (dash::Style{dash::Colour::White, dash::Colour::Default}));
}

}  // namespace
}  // namespace quillmoor::live::screen
