// The time that waiting code goes by, passed in so that tests can drive it instead of sleeping.
#pragma once

#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace quillmoor::platform::sys {

/// A monotonic clock and the waits that go by it: on a condition variable (code with a thread of
/// its own), on descriptors and plain sleeps (a single-threaded loop).
class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    /// The time now.
    virtual TimePoint now() const = 0;
    /// Waits on `changed` (with `lock` held, as std::condition_variable::wait does) until it is
    /// notified or this clock reaches `until`. It may return early: callers look again.
    virtual void waitUntil(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                           TimePoint until) const = 0;
    /// ppoll(2) over `fds`, waiting at most `timeout` by this clock (none: until one is ready).
    /// Returns what ppoll returns; errno is left as it set it.
    virtual int poll(pollfd* fds, nfds_t count, std::optional<std::chrono::nanoseconds> timeout) const = 0;
    /// Returns once this clock has reached `until`.
    virtual void sleepUntil(TimePoint until) const = 0;
};

/// std::chrono::steady_clock, for the program itself.
const Clock& steadyClock();

}  // namespace quillmoor::platform::sys
