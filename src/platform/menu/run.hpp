// Running a menu model on the terminal: preparing it, the loop, painting, giving it back.
#pragma once

#include "platform/menu/loop.hpp"
#include "platform/menu/program.hpp"
#include "platform/sys/result.hpp"

namespace quillmoor::platform::menu {

/// Where the run paints and whether it catches the model's failures.
struct RunOptions {
    int outputFd = 1;         ///< frames and cursor sequences go here; its size is queried
    bool catchPanics = true;  ///< off: the model's exception propagates after the terminal is restored
    const sys::Clock* clock = nullptr;  ///< what timers go by; none: the steady clock
};

/// Runs the program until the quit message: puts the first terminal among standard error,
/// standard output and standard input into raw mode and hides the cursor, reads keys on
/// standard input, follows the output's size, paints the view inline at most 60 times a second,
/// and gives the terminal back, leaving the last frame on the screen. Errors (no terminal, the
/// output's size unreadable, end of input, a failed read, input that is not UTF-8) end the run
/// with their text and no final frame. With `catchPanics`, an exception from the program gives
/// the terminal back, is reported on the output (stack on standard error) and counts as success.
sys::Result<Outcome> run(Program program, RunOptions options = {});

}  // namespace quillmoor::platform::menu
