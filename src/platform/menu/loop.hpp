// The menu's event loop over descriptors: keys, resize notices, timers and frames.
#pragma once

#include <functional>
#include <string_view>

#include "platform/menu/message.hpp"
#include "platform/menu/program.hpp"
#include "platform/sys/clock.hpp"
#include "platform/sys/result.hpp"

namespace quillmoor::platform::menu {

/// How a successful run ended.
enum class Outcome {
    Quit,      ///< the quit message arrived; the last frame stays on the screen
    Panicked,  ///< the model threw; the failure was reported on the output and stack on stderr
};

/// What the loop reads from and writes to.
struct LoopSources {
    int inputFd = 0;    ///< keys: each read of up to 256 bytes holds one key or several
    int resizeFd = -1;  ///< readable after a window-size change (-1: none)
    /// Takes away the pending notices so that `resizeFd` is no longer readable; needed with a
    /// `resizeFd`, called each time it is found readable.
    std::function<void()> drainResize;
    /// The output's size; asked once at start and after every resize notice.
    std::function<sys::Result<WindowSizeMsg>()> querySize;
    /// Writes one frame to the output.
    std::function<void(std::string_view)> write;
    /// What timers, frames and waits go by; none: the steady clock.
    const sys::Clock* clock = nullptr;
};

/// Runs the program until the quit message, single-threaded over poll(): calls `init`, hands
/// the first view to the painter, asks the size, then delivers messages to `update` one at a
/// time and repaints. Messages already waiting when the quit command is returned still reach
/// `update` first. End of input, a failed read, bytes that are not UTF-8 and a failed size
/// query end the loop with an error and no final frame. Exceptions from the program pass
/// through.
sys::Result<Outcome> runLoop(Program& program, const LoopSources& sources);

}  // namespace quillmoor::platform::menu
