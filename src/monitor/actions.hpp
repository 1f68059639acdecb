// Acting on one backend of the server: cancelling its query or ending it.
#pragma once

#include <cstdint>
#include <string>

#include "monitor/sampler.hpp"
#include "platform/sys/result.hpp"

namespace quillmoor::monitor {

/// What to ask of a backend.
enum class Signal {
    cancel,     ///< cancel its current query
    terminate,  ///< end the backend and its connection
};

/// The statement that sends `signal` to `pid`, the pid written as a decimal by this program.
std::string signalStatement(Signal signal, std::int64_t pid);

/// Sends the signal through `exec`. true: the server signalled the backend; false: it did not
/// (no such backend any more, or not a server process; the server only warns then). An error
/// is the server's or client's text (for instance, permission denied).
platform::sys::Result<bool> signalBackend(const Exec& exec, Signal signal, std::int64_t pid);

/// signalBackend with Signal::cancel.
platform::sys::Result<bool> cancelBackend(const Exec& exec, std::int64_t pid);
/// signalBackend with Signal::terminate.
platform::sys::Result<bool> terminateBackend(const Exec& exec, std::int64_t pid);

}  // namespace quillmoor::monitor
