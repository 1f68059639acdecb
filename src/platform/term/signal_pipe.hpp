// Signals turned into bytes on a readable descriptor (a self-pipe), for loops that poll.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "platform/sys/fd.hpp"
#include "platform/sys/result.hpp"

namespace quillmoor::platform::term {

/// While it lives, each of its signals writes the signal's number as one byte to `fd()`; the
/// handler does nothing else, the loop that polls the descriptor does the work. The previous
/// handling of every signal is put back when it goes. One at a time per process.
class SignalPipe {
public:
    /// Makes the pipe and installs the handler for `signals`. A signal also named in
    /// `unlessIgnored` is left as it is when it is ignored now (a stop that the parent shell
    /// ignores stays ignored). On failure nothing stays installed.
    static sys::Result<std::unique_ptr<SignalPipe>> start(const std::vector<int>& signals,
                                                          const std::vector<int>& unlessIgnored = {});
    ~SignalPipe();
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

    /// Readable after a signal, until `drain` is called.
    int fd() const { return pipe_.read.get(); }
    /// Reads away every pending byte: the signals that arrived since the last call, each once,
    /// in the order first seen; empty when none did.
    std::vector<int> drain();

private:
    struct Installed;
    explicit SignalPipe(sys::Pipe pipe);
    void putBack();
    sys::Pipe pipe_;
    std::vector<Installed> installed_;
};

}  // namespace quillmoor::platform::term
