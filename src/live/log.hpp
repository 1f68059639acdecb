// The activity-log lines of one live-view run: a handful per run, never one per refresh.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "live/screen/state.hpp"
#include "logger/logger.hpp"

namespace quillmoor::live {

using screen::BackendRequest;
using screen::BackendRequestKind;

/// Decides which events of a run are worth an entry and writes them through a sink (the activity
/// log by default). Texts handed in must already have the password masked.
class LiveLog {
public:
    using Sink = std::function<void(const logger::Log&)>;
    explicit LiveLog(std::string host, Sink sink = logger::Lgr);

    /// The view has opened on the profile's database as its user.
    void opened(const std::string& database, const std::string& user);
    /// A sample came back; after a recorded loss this records the regained connection, once.
    void sampled();
    /// A sample failed; the first failure after a success (or the first one of all) records the
    /// lost connection with the error; further failures record nothing.
    void failed(const std::string& maskedError);
    /// One cancel or terminate and how it ended: done (the server signalled the backend),
    /// gone (the session had ended, or its pid now names another backend) or refused (with the
    /// server's message).
    void backendRequest(const BackendRequest& request, const std::optional<bool>& signalled,
                        const std::string& maskedError);
    /// The view closed after running for `seconds`.
    void closed(std::int64_t seconds);

private:
    std::string host_;
    Sink sink_;
    bool down_ = false;
};

}  // namespace quillmoor::live
