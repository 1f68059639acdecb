// The size of a terminal in columns and rows.
#include "platform/term/window_size.hpp"

#include <sys/ioctl.h>

#include <cerrno>

#include "platform/sys/exit.hpp"

namespace quillmoor::platform::term {

sys::Result<WindowSize> windowSize(int fd) {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) != 0)
        return sys::Result<WindowSize>::failure("window size: " + sys::errorText(errno));
    return sys::Result<WindowSize>::success({ws.ws_col, ws.ws_row});
}

}  // namespace quillmoor::platform::term
