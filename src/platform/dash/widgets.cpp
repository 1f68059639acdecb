// The dashboard widgets: a framed block, a tab bar and a layout grid.
#include "platform/dash/widgets.hpp"

#include <utility>

namespace quillmoor::platform::dash {

// Copies theme styles into blocks and tab bars, and tracks which tab is active. Later changes to
// the theme do not reach a widget already built.
Block makeBlock(const Theme& theme, bool border) {
    Block block;
    block.border = border;
    block.titleStyle = theme.blockTitle;
    block.borderStyle = theme.blockBorder;
    return block;
}

TabBar::TabBar(std::vector<std::string> names, const Theme& theme)
    : block(makeBlock(theme)),
      activeStyle(theme.tabActive),
      inactiveStyle(theme.tabInactive),
      names_(std::move(names)) {}

bool TabBar::setActive(std::size_t index) {
    if (index >= names_.size()) return false;
    active_ = index;
    return true;
}

const Style& TabBar::styleOf(std::size_t index) const {
    // The empty check matters because active_ is 0 even without tabs, and index 0 would otherwise
    // match it.
    return !names_.empty() && index == active_ ? activeStyle : inactiveStyle;
}

bool TabBar::selectable(std::size_t index) const { return index < names_.size() && !names_[index].empty(); }

bool TabBar::step(int direction) {
    const std::size_t n = names_.size();
    if (n == 0 || direction == 0) return false;
    // Stops short of n steps, which would come back to the active tab itself.
    for (std::size_t k = 1; k < n; ++k) {
        // Adding n before subtracting keeps the unsigned value from wrapping: from tab 0 of 3, one
        // step back gives (0 + 3 - 1) % 3 = 2.
        const std::size_t i = direction > 0 ? (active_ + k) % n : (active_ + n - k) % n;
        if (selectable(i)) {
            active_ = i;
            return true;
        }
    }
    return false;
}

}  // namespace quillmoor::platform::dash
