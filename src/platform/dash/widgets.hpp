// The dashboard widgets: a framed block, a tab bar and a layout grid.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/dash/geometry.hpp"
#include "platform/dash/theme.hpp"

namespace quillmoor::platform::dash {

/// The frame a widget sits in: where it is, whether its border is drawn, and its title.
struct Block {
    Rect rect;
    bool border = true;
    std::string title;
    Style titleStyle;
    Style borderStyle;
};

/// A block with `border`, taking its title and border styles from the theme.
Block makeBlock(const Theme& theme, bool border = true);

/// A row of named tabs with exactly one active (none when there are no tabs).
class TabBar {
public:
    /// Tabs in the given order, the first one active, styles from the theme.
    TabBar(std::vector<std::string> names, const Theme& theme);

    const std::vector<std::string>& names() const { return names_; }
    /// The index of the active tab (0 when there are no tabs).
    std::size_t active() const { return active_; }
    /// Makes the tab at `index` active; false, and nothing changes, when there is no such tab.
    bool setActive(std::size_t index);
    /// The style the tab at `index` is drawn with.
    const Style& styleOf(std::size_t index) const;
    /// True when the tab at `index` exists and has a name: an empty-named tab is drawn as
    /// nothing and cannot be chosen with step().
    bool selectable(std::size_t index) const;
    /// Makes the next (`direction` > 0) or previous (< 0) selectable tab active, going round
    /// the ends; false, and nothing changes, when no other tab is selectable.
    bool step(int direction);

    Block block;          ///< where the bar sits and its frame
    Style activeStyle;    ///< the active tab's name
    Style inactiveStyle;  ///< the other tabs' names

private:
    std::vector<std::string> names_;
    std::size_t active_ = 0;
};

/// A layout grid. It places no widgets of its own; it only has a frame and a place.
struct Grid {
    Rect rect;           ///< unset until the grid is sized
    bool border = true;  ///< whether its frame is drawn
};

}  // namespace quillmoor::platform::dash
