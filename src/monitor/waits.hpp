// What the server waits on over the last minutes: the wait events of sessions, sample by sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "monitor/snapshot.hpp"

namespace quillmoor::monitor {

/// One wait event's share of the window.
struct WaitShare {
    std::string type, event;       ///< "CPU" with an empty event: running, not waiting
    double averageSessions = 0;    ///< sessions in it on an average sample of the window
    std::size_t peakSessions = 0;  ///< the most in it on any one sample
    bool operator==(const WaitShare&) const = default;
};

/// How far back the wait events are kept: the last five minutes.
inline constexpr double kWaitWindowSeconds = 300;

/// The wait events of every sample of the last `windowSeconds`, bounded by that window.
class WaitHistory {
public:
    explicit WaitHistory(double windowSeconds = kWaitWindowSeconds) : window_(windowSeconds) {}

    /// Adds the active sessions of one sample taken at `epochSeconds` (the server's clock); idle
    /// sessions wait for their client, which says nothing of the server, and are left out.
    void add(double epochSeconds, const std::vector<Backend>& backends);

    /// Every event seen in the window, most sessions first.
    std::vector<WaitShare> shares() const;

    /// How many samples the window holds, and the seconds between its first and last.
    std::size_t samples() const { return samples_.size(); }
    double spanSeconds() const;

private:
    struct Sample {
        double epoch = 0;
        std::vector<std::pair<std::string, std::string>> waits;  ///< one entry per session
    };
    double window_;
    std::deque<Sample> samples_;
};

}  // namespace quillmoor::monitor
