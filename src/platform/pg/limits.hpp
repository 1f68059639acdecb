// Bounds on one statement: how long it may take and a descriptor that makes it give up.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/sys/result.hpp"

namespace quillmoor::platform::pg {

/// Limits on one statement: a time-out for connecting plus running, and a descriptor that,
/// once readable, makes the statement give up at once.
struct ExecLimits {
    std::chrono::milliseconds timeout{0};  ///< 0: no time-out
    int cancelFd = -1;                     ///< -1: none
    /// The text is an opening statement holding no "; ", then "; " and one statement sent
    /// again and again, whose plan the server keeps for the connection (see
    /// Connection::execKeepingPlan). A text without "; " is sent as it stands.
    bool keepPlan = false;
};

/// The limits of one statement fixed at its start, so that connecting and running share one
/// budget.
class Deadline {
public:
    /// Why a wait ended.
    enum class Wait { Ready, TimedOut, Cancelled };

    explicit Deadline(const ExecLimits& limits);

    /// Whether the statement must give up now, without waiting.
    Wait check() const;
    /// Waits until `socket` reports one of `events` (poll(2) bits), the time-out passes or the
    /// cancel descriptor becomes readable (or its other end is closed); the cancel descriptor is
    /// looked at first. A socket that reports an error or a hang-up counts as ready, so that the
    /// client finds out what happened.
    Wait wait(int socket, short events) const;
    /// The error text for a wait that did not end ready: "timed out after N ms" or "cancelled".
    std::string error(Wait why) const;
    /// The same text as an error of kind Timeout or Cancelled.
    sys::Error fault(Wait why) const {
        return {why == Wait::Cancelled ? sys::ErrorKind::Cancelled : sys::ErrorKind::Timeout, error(why), {}};
    }

    /// The same deadline with another cancel descriptor, for work handed to another thread.
    Deadline withCancelFd(int fd) const {
        Deadline copy = *this;
        copy.limits_.cancelFd = fd;
        return copy;
    }

private:
    ExecLimits limits_;
    std::optional<std::chrono::steady_clock::time_point> end_;
};

}  // namespace quillmoor::platform::pg
