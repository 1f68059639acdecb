// A clock that moves only when a test moves it, so that timed behaviour is tested without sleeping.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "platform/sys/clock.hpp"

namespace quillmoor::testing {

/// Starts at an arbitrary fixed point; advance() moves it and wakes every thread waiting on it.
/// A single-threaded loop that polls or sleeps through it runs in simulated time: a poll that
/// finds nothing ready moves the clock on by its whole time-out at once, a sleep to its end.
class ManualClock final : public platform::sys::Clock {
public:
    TimePoint now() const override;
    void waitUntil(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                   TimePoint until) const override;
    int poll(pollfd* fds, nfds_t count, std::optional<std::chrono::nanoseconds> timeout) const override;
    void sleepUntil(TimePoint until) const override;

    /// Moves the clock forward and wakes the waiters, whose own locks it takes in turn.
    void advance(std::chrono::steady_clock::duration by) const;

    /// How many timed waits have begun so far.
    std::size_t waitsBegun() const;
    /// Blocks until more than `count` timed waits have begun (a thread has looked at the time
    /// and gone back to waiting); false if that takes longer than a few seconds.
    bool awaitWaitsBeyond(std::size_t count) const;

private:
    struct Waiter {
        std::mutex* mutex;
        std::condition_variable* changed;
    };
    mutable std::mutex mutex_;
    mutable TimePoint now_{std::chrono::hours(1000)};
    mutable std::vector<Waiter> waiters_;
    mutable std::size_t waitsBegun_ = 0;
    mutable std::condition_variable waitBegun_;
};

}  // namespace quillmoor::testing
