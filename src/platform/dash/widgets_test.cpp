// Tests of the widgets, their geometry and the theme they take their styles from.
#include "platform/dash/widgets.hpp"

#include <gtest/gtest.h>

namespace quillmoor::platform::dash {
namespace {

// Checks rectangle sizes, the default theme, and how tab bars and blocks take their styles from a
// theme. The widgets are built directly and their fields read back, so nothing is drawn.
TEST(RectTest, SizeFollowsTheExclusiveSecondCorner) {
    struct Case {
        Rect rect;
        int width, height;
        bool empty;
    };
    // The second corner lies outside the rectangle, so rows 1 to 4 give a height of 3. One side of
    // 0 is enough to make it empty, and swapped corners give 0, not a negative width.
    const Case cases[] = {
        {{0, 1, 100, 4}, 100, 3, false},
        {{2, 2, 3, 3}, 1, 1, false},
        {{5, 5, 5, 9}, 0, 4, true},
        {{9, 1, 4, 6}, 0, 5, true},  // corners swapped
        {{}, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.rect.x0 << "," << c.rect.y0 << "-" << c.rect.x1 << "," << c.rect.y1);
        EXPECT_EQ(c.rect.width(), c.width);
        EXPECT_EQ(c.rect.height(), c.height);
        EXPECT_EQ(c.rect.empty(), c.empty);
    }
}

TEST(ThemeTest, ActiveTabIsRedAndTheRestWhiteOnTheDefaultBackground) {
    const Theme theme = defaultTheme();
    EXPECT_EQ(theme.tabActive, (Style{Colour::Red, Colour::Default}));
    EXPECT_EQ(theme.tabInactive, (Style{Colour::White, Colour::Default}));
    EXPECT_EQ(theme.blockTitle, (Style{Colour::White, Colour::Default}));
    EXPECT_EQ(theme.blockBorder, (Style{Colour::White, Colour::Default}));
}

// Uses colours that differ from each other and from the default theme, so a style taken from the
// wrong field would show up.
TEST(TabBarTest, TakesNamesInOrderFirstActiveAndStylesFromTheTheme) {
    Theme theme;
    theme.tabActive = Style{Colour::Green, Colour::Black};
    theme.tabInactive = Style{Colour::Blue, Colour::Default};
    theme.blockTitle = Style{Colour::Yellow, Colour::Default};
    theme.blockBorder = Style{Colour::Cyan, Colour::Default};
    // The third tab has an empty name: it still counts as a tab and gets the inactive style.
    TabBar bar({"one", "two", ""}, theme);

    EXPECT_EQ(bar.names(), (std::vector<std::string>{"one", "two", ""}));
    EXPECT_EQ(bar.active(), 0u);
    EXPECT_EQ(bar.activeStyle, theme.tabActive);
    EXPECT_EQ(bar.inactiveStyle, theme.tabInactive);
    EXPECT_EQ(bar.block.titleStyle, theme.blockTitle);
    EXPECT_EQ(bar.block.borderStyle, theme.blockBorder);
    // The bar's constructor passes no border flag, so makeBlock's default applies.
    EXPECT_TRUE(bar.block.border);
    EXPECT_EQ(bar.styleOf(0), theme.tabActive);
    EXPECT_EQ(bar.styleOf(1), theme.tabInactive);
    EXPECT_EQ(bar.styleOf(2), theme.tabInactive);
}

TEST(TabBarTest, ActiveTabMovesOnlyToATabThatExists) {
    const Theme theme = defaultTheme();
    TabBar bar({"a", "b", "c"}, theme);
    EXPECT_TRUE(bar.setActive(2));
    EXPECT_EQ(bar.active(), 2u);
    EXPECT_EQ(bar.styleOf(2), theme.tabActive);
    EXPECT_EQ(bar.styleOf(0), theme.tabInactive);
    // With three tabs, index 3 is the first one out of range; the refusal must leave the earlier
    // choice of 2 in place.
    EXPECT_FALSE(bar.setActive(3));
    EXPECT_EQ(bar.active(), 2u);

    // Without tabs even index 0 is refused, and styleOf(0) is the inactive style although active()
    // also returns 0.
    TabBar none({}, theme);
    EXPECT_FALSE(none.setActive(0));
    EXPECT_EQ(none.active(), 0u);
    EXPECT_EQ(none.styleOf(0), theme.tabInactive);
}

// Leaving out the border must not change the styles, which are copied from the theme either way.
TEST(BlockTest, TakesFrameStylesFromTheThemeAndTheBorderFlagAsGiven) {
    const Theme theme = defaultTheme();
    const Block framed = makeBlock(theme);
    const Block bare = makeBlock(theme, false);
    EXPECT_TRUE(framed.border);
    EXPECT_FALSE(bare.border);
    EXPECT_EQ(bare.titleStyle, theme.blockTitle);
    EXPECT_EQ(bare.borderStyle, theme.blockBorder);
    // makeBlock sets no position, so the rectangle stays empty until the caller places the block.
    EXPECT_TRUE(bare.rect.empty());
}

}  // namespace
}  // namespace quillmoor::platform::dash
