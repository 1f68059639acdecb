// The steady clock behind the Clock interface.
#include "platform/sys/clock.hpp"

#include <thread>

namespace quillmoor::platform::sys {

namespace {

class SteadyClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    void waitUntil(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                   TimePoint until) const override {
        // No predicate is given, so a spurious wake-up returns too and the caller has to check its
        // condition again.
        changed.wait_until(lock, until);
    }
    int poll(pollfd* fds, nfds_t count, std::optional<std::chrono::nanoseconds> timeout) const override {
        timespec ts{};
        if (timeout) {
            // ppoll rejects a tv_nsec of a full second or more, so the count is split:
            // 1,500,000,000 ns becomes 1 s and 500,000,000 ns.
            ts.tv_sec = static_cast<time_t>(timeout->count() / 1'000'000'000);
            ts.tv_nsec = static_cast<long>(timeout->count() % 1'000'000'000);
        }
        // The null signal mask leaves the thread's mask as it is during the wait.
        return ::ppoll(fds, count, timeout ? &ts : nullptr, nullptr);
    }
    void sleepUntil(TimePoint until) const override { std::this_thread::sleep_until(until); }
};

}  // namespace

const Clock& steadyClock() {
    // Built on the first call, once even when several threads race to it.
    static const SteadyClock clock;
    return clock;
}

}  // namespace quillmoor::platform::sys
