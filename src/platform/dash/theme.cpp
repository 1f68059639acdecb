// The toolkit's own theme.
#include "platform/dash/theme.hpp"

namespace quillmoor::platform::dash {

// Builds a theme with a red active tab and white for the rest, leaving bold, reverse and dim off.
Theme defaultTheme() {
    Theme theme;
    theme.tabActive = Style{Colour::Red, Colour::Default};
    theme.tabInactive = Style{Colour::White, Colour::Default};
    theme.blockTitle = Style{Colour::White, Colour::Default};
    theme.blockBorder = Style{Colour::White, Colour::Default};
    return theme;
}

}  // namespace quillmoor::platform::dash
