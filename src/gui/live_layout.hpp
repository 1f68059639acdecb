// Where the live view's panels go at a given size, their styles, and the two tabs' panels.
#pragma once

#include "gui/live_panels.hpp"
#include "platform/dash/geometry.hpp"
#include "platform/dash/theme.hpp"

namespace quillmoor::gui {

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

inline constexpr platform::dash::Style kPlainStyle{};
inline constexpr platform::dash::Style kDimStyle{platform::dash::Colour::Default, platform::dash::Colour::Default,
                                                 false, false, true};
inline constexpr platform::dash::Style kTitleStyle{platform::dash::Colour::Cyan, platform::dash::Colour::Default,
                                                   true};
inline constexpr platform::dash::Style kBorderStyle{platform::dash::Colour::White};
inline constexpr platform::dash::Style kWarnStyle{platform::dash::Colour::Yellow, platform::dash::Colour::Default,
                                                  true};
inline constexpr platform::dash::Style kAlarmStyle{platform::dash::Colour::Red, platform::dash::Colour::Default,
                                                   true};
inline constexpr platform::dash::Style kOkStyle{platform::dash::Colour::Green};
inline constexpr platform::dash::Style kErrorLine{platform::dash::Colour::White, platform::dash::Colour::Red, true};
inline constexpr platform::dash::Style kOkLine{platform::dash::Colour::Black, platform::dash::Colour::Green};
inline constexpr platform::dash::Style kHintLine{platform::dash::Colour::Default, platform::dash::Colour::Default,
                                                 false, true};
inline constexpr platform::dash::Style kModalStyle{};

/// The sessions tab: the connection gauge, sessions per user and the sessions not idle.
void drawSessionsTab(platform::dash::Canvas& canvas, const LiveInputs& in, const ViewState& state,
                     const SessionsLayout& layout, const platform::dash::Glyphs& glyphs);

/// The disk tab: databases by size with their rates, and the connected database's largest tables.
void drawDiskTab(platform::dash::Canvas& canvas, const LiveInputs& in, const SessionsLayout& layout,
                 const platform::dash::Glyphs& glyphs);

}  // namespace quillmoor::gui
