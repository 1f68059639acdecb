// The styles the live view draws with.
#pragma once

#include "platform/dash/canvas.hpp"

namespace quillmoor::live::screen {

// Named styles fixed at compile time, so that drawing code picks a role rather than a pair of
// colours. The values in braces are positional: two colours first, then flags, and what is left
// off keeps Style's own default. An edit must therefore keep each value in its place.
inline constexpr platform::dash::Style kPlainStyle{};
// The two false flags are written out only to reach the fifth value.
inline constexpr platform::dash::Style kDimStyle{platform::dash::Colour::Default,
                                                 platform::dash::Colour::Default, false, false, true};
inline constexpr platform::dash::Style kTitleStyle{platform::dash::Colour::Cyan,
                                                   platform::dash::Colour::Default, true};
inline constexpr platform::dash::Style kBorderStyle{platform::dash::Colour::White};
inline constexpr platform::dash::Style kWarnStyle{platform::dash::Colour::Yellow,
                                                  platform::dash::Colour::Default, true};
inline constexpr platform::dash::Style kAlarmStyle{platform::dash::Colour::Red,
                                                   platform::dash::Colour::Default, true};
inline constexpr platform::dash::Style kOkStyle{platform::dash::Colour::Green};
// Red stands second here, with white first, where kAlarmStyle has red first.
inline constexpr platform::dash::Style kErrorLine{platform::dash::Colour::White, platform::dash::Colour::Red,
                                                  true};
inline constexpr platform::dash::Style kOkLine{platform::dash::Colour::Black, platform::dash::Colour::Green};
inline constexpr platform::dash::Style kHintLine{platform::dash::Colour::Default,
                                                 platform::dash::Colour::Default, false, true};
// Equal to kPlainStyle today, but a separate constant, so either can change alone.
inline constexpr platform::dash::Style kModalStyle{};
/// A marked session's row.
inline constexpr platform::dash::Style kMarkedStyle{platform::dash::Colour::Magenta,
                                                    platform::dash::Colour::Default, true};

}  // namespace quillmoor::live::screen
