// The size of a terminal in columns and rows.
#pragma once

#include "platform/sys/result.hpp"

namespace quillmoor::platform::term {

/// A terminal's size.
struct WindowSize {
    int columns = 0;
    int rows = 0;
};

/// The size of the terminal on `fd`; an error when `fd` is not a terminal.
sys::Result<WindowSize> windowSize(int fd);

}  // namespace quillmoor::platform::term
