// Where the live view's panels go at a given size.
#pragma once

#include "platform/dash/geometry.hpp"

namespace quillmoor::live::screen {

using platform::dash::Rect;

/// The rectangles of the screen. Roomy screens (60 by 20 and more) frame each panel; smaller
/// ones drop the frames and stack the panels one line each where they can.
struct SessionsLayout {
    bool roomy = false;
    Rect tabs, header, users, limit, queries, status;
    Rect body;  ///< everything between the header and the status line (the disk tab's room)
};

/// The layout at this size.
SessionsLayout sessionsLayout(int width, int height);

}  // namespace quillmoor::live::screen
