// Window-size-change signals turned into a readable descriptor (a self-pipe).
#pragma once

#include "platform/sys/result.hpp"

#include <memory>

namespace quillmoor::platform::term {

/// While it lives, every SIGWINCH makes `fd()` readable; the handler only writes one byte, the
/// loop that polls the descriptor does the work. One watcher at a time per process.
class ResizeWatcher {
public:
    /// Makes the pipe and installs the handler.
    static sys::Result<std::unique_ptr<ResizeWatcher>> start();
    /// Puts the previous handler back and closes the pipe.
    ~ResizeWatcher();
    ResizeWatcher(const ResizeWatcher&) = delete;
    ResizeWatcher& operator=(const ResizeWatcher&) = delete;

    /// Readable after a signal, until `drain` is called.
    int fd() const { return readFd_; }
    /// Reads away every pending byte; true when there was at least one.
    bool drain();

private:
    ResizeWatcher(int readFd, int writeFd);
    int readFd_;
    int writeFd_;
    bool installed_ = false;
};

}  // namespace quillmoor::platform::term
