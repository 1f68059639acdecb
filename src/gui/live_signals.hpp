// The live view's signal self-pipe: window-size changes, stop requests and continuing after a
// stop become bytes on a descriptor that its loop polls; the handlers do nothing else.
#pragma once

#include <signal.h>

#include <memory>
#include <vector>

#include "platform/sys/result.hpp"

namespace quillmoor::gui {

/// While it lives, SIGWINCH, SIGCONT and SIGTSTP each write their number as one byte to fd().
/// Their previous handling is put back when it goes. One at a time per process.
class LiveSignals {
public:
    static platform::sys::Result<std::unique_ptr<LiveSignals>> start();
    ~LiveSignals();
    LiveSignals(const LiveSignals&) = delete;
    LiveSignals& operator=(const LiveSignals&) = delete;

    int fd() const { return readFd_; }
    /// The signals that arrived since the last call, each once, in the order first seen.
    std::vector<int> drain();

private:
    LiveSignals(int readFd, int writeFd) : readFd_(readFd), writeFd_(writeFd) {}
    int readFd_;
    int writeFd_;
    struct sigaction previousWinch_{};
    struct sigaction previousCont_{};
    struct sigaction previousStop_{};
    bool installed_ = false;
};

}  // namespace quillmoor::gui
