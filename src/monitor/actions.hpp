// Acting on one backend of the server: cancelling its query or ending it, and reading its whole
// query text, each only while the pid still names the backend that was sampled.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "monitor/sampler.hpp"
#include "platform/sys/result.hpp"

namespace quillmoor::monitor {

/// What to ask of a backend.
enum class Signal {
    cancel,     ///< cancel its current query
    terminate,  ///< end the backend and its connection
};

/// A backend as a sample showed it: a pid alone may by now name a later backend.
struct BackendIdentity {
    std::int64_t pid = 0;
    std::optional<std::int64_t> startedMicros;  ///< Backend::startedMicros; nullopt: hidden from the role
    std::optional<std::int64_t> userId;         ///< Backend::userId; nullopt: no user
    bool operator==(const BackendIdentity&) const = default;
};

/// The statement that sends `signal` to the backend, written by this program from numbers only.
/// It signals the pid only if, at that moment, the pid still has the start time and the user of
/// the sample, and then answers one row; otherwise it answers none.
std::string signalStatement(Signal signal, const BackendIdentity& backend);

/// Sends the signal through `exec`. true: the server signalled the backend; false: it did not,
/// because the session has gone (ended, or the pid now names another backend) or is not a
/// server process any more. An error is the server's or client's text (permission denied...).
platform::sys::Result<bool> signalBackend(const Exec& exec, Signal signal, const BackendIdentity& backend);

/// The statement that reads the whole query text the server holds for the backend, on the same
/// condition as signalStatement.
std::string queryTextStatement(const BackendIdentity& backend);

/// The backend's whole query text, or nullopt when the session has gone.
platform::sys::Result<std::optional<std::string>> fetchQueryText(const Exec& exec,
                                                                 const BackendIdentity& backend);

}  // namespace quillmoor::monitor
