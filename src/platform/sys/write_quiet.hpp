// Writing a whole buffer without being killed by a reader that went away, counting what arrived.
#pragma once

#include <cstddef>
#include <string_view>

namespace quillmoor::platform::sys {

/// How a write went: how many bytes arrived, and the error that stopped it (0 when all did).
struct WriteOutcome {
    std::size_t written = 0;
    int error = 0;
    bool ok() const { return error == 0; }
};

/// Writes all of `data` to `fd`, retrying short writes and EINTR, but never waiting on a
/// non-blocking descriptor (EAGAIN ends the write). A pipe or socket without a reader gives the
/// error EPIPE instead of SIGPIPE: the signal is held back during the write and one raised by it
/// is discarded, while one that was already pending stays pending.
WriteOutcome writeAllQuiet(int fd, std::string_view data);

}  // namespace quillmoor::platform::sys
