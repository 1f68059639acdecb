// Where the live view's panels go at a given size.
#include "live/screen/layout.hpp"

#include <algorithm>

namespace quillmoor::live::screen {

namespace {

// Both edges are clamped between row 1 and the last row, so a panel never covers the tab or status
// line, and one that does not fit comes out empty. The max keeps std::clamp's bounds in order when
// height is 0 or 1.
Rect rows(int width, int height, int y0, int y1) {
    const int bottom = std::max(height - 1, 1);
    return Rect{0, std::clamp(y0, 1, bottom), width, std::clamp(y1, 1, bottom)};
}

}  // namespace

SessionsLayout sessionsLayout(int width, int height) {
    SessionsLayout l;
    l.roomy = width >= 60 && height >= 20;
    l.tabs = Rect{0, 0, width, std::min(height, 1)};
    l.status = height >= 2 ? Rect{0, height - 1, width, height} : Rect{};
    if (l.roomy) {
        // At 80 by 24 the band is (24 - 6) / 3 = 6 rows and limitWidth is 32: users gets columns 0
        // to 48 and limit 48 to 80, side by side.
        const int band = std::clamp((height - 6) / 3, 5, 10);
        const int limitWidth = std::clamp(width * 2 / 5, 28, 40);
        l.header = rows(width, height, 1, 5);
        l.body = rows(width, height, 5, height - 1);
        l.users = Rect{0, 5, width - limitWidth, 5 + band};
        l.limit = Rect{width - limitWidth, 5, width, 5 + band};
        l.queries = rows(width, height, 5 + band, height - 1);
        return l;
    }
    const int users = std::clamp((height - 6) / 3, 1, 4);
    l.header = rows(width, height, 1, 3);
    l.body = rows(width, height, 3, height - 1);
    l.limit = rows(width, height, 3, 4);
    l.users = rows(width, height, 4, 4 + users);
    l.queries = rows(width, height, 4 + users, height - 1);
    return l;
}

}  // namespace quillmoor::live::screen
