// The time that waiting code goes by, passed in so that tests can drive it instead of sleeping.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quillmoor::platform::sys {

/// A monotonic clock and the one kind of wait that code with a thread of its own needs.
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
};

/// std::chrono::steady_clock, for the program itself.
const Clock& steadyClock();

}  // namespace quillmoor::platform::sys
