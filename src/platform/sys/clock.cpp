// The steady clock behind the Clock interface.
#include "platform/sys/clock.hpp"

namespace quillmoor::platform::sys {

namespace {

class SteadyClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    void waitUntil(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                   TimePoint until) const override {
        changed.wait_until(lock, until);
    }
};

}  // namespace

const Clock& steadyClock() {
    static const SteadyClock clock;
    return clock;
}

}  // namespace quillmoor::platform::sys
