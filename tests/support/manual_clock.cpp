// A clock that moves only when a test moves it.
#include "manual_clock.hpp"

#include <algorithm>
#include <ctime>

namespace {
const timespec zero{};
}  // namespace

namespace quillmoor::testing {

ManualClock::TimePoint ManualClock::now() const {
    std::lock_guard guard(mutex_);
    return now_;
}

void ManualClock::waitUntil(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                            TimePoint until) const {
    const Waiter self{lock.mutex(), &changed};
    {
        std::lock_guard guard(mutex_);
        // Registered before the time is looked at: an advance either comes before the look, and
        // is seen, or after it, and then waits for `lock` to be released by the wait below.
        if (now_ >= until) return;
        waiters_.push_back(self);
        ++waitsBegun_;
        waitBegun_.notify_all();
    }
    changed.wait(lock);
    std::lock_guard guard(mutex_);
    auto at = std::find_if(waiters_.begin(), waiters_.end(), [&](const Waiter& w) {
        return w.mutex == self.mutex && w.changed == self.changed;
    });
    if (at != waiters_.end()) waiters_.erase(at);
}

void ManualClock::advance(std::chrono::steady_clock::duration by) const {
    std::vector<Waiter> woken;
    {
        std::lock_guard guard(mutex_);
        now_ += by;
        woken = waiters_;
    }
    for (const Waiter& w : woken) {
        std::lock_guard guard(*w.mutex);
        w.changed->notify_all();
    }
}

}  // namespace quillmoor::testing

namespace quillmoor::testing {

int ManualClock::poll(pollfd* fds, nfds_t count, std::optional<std::chrono::nanoseconds> timeout) const {
    // Whatever is ready now is ready at once; nothing ready means the whole wait passes, since
    // nothing but this loop would make anything ready while it waits. With no time-out the
    // loop waits for real input.
    const int ready = ::ppoll(fds, count, timeout ? &zero : nullptr, nullptr);
    if (ready == 0 && timeout) advance(*timeout);
    return ready;
}

void ManualClock::sleepUntil(TimePoint until) const {
    const auto left = until - now();
    if (left > std::chrono::steady_clock::duration::zero()) advance(left);
}

std::size_t ManualClock::waitsBegun() const {
    std::lock_guard guard(mutex_);
    return waitsBegun_;
}

bool ManualClock::awaitWaitsBeyond(std::size_t count) const {
    std::unique_lock lock(mutex_);
    return waitBegun_.wait_for(lock, std::chrono::seconds(5), [&] { return waitsBegun_ > count; });
}

}  // namespace quillmoor::testing
