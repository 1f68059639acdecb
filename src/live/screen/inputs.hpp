// What the live view draws besides its own state: the samples, the last error, the clock.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "monitor/snapshot.hpp"

namespace quillmoor::live::screen {

/// Everything drawn that is not view state.
struct LiveInputs {
    std::string host, database, user;                  ///< as the profile names them
    const monitor::Snapshot* current = nullptr;        ///< the newest sample that came back
    const monitor::Snapshot* disk = nullptr;           ///< the newest sample with disk figures
    const monitor::Snapshot* diskBefore = nullptr;     ///< the one with disk figures before it
    const monitor::Snapshot* diskFirst = nullptr;      ///< the first one with disk figures
    std::optional<std::string> error;                  ///< the last sample failed: why (password masked)
    std::optional<std::chrono::seconds> nextSampleIn;  ///< until the next sample; none while paused
    bool sampling = false;                             ///< a sample is under way
    bool backingOff = false;                           ///< the next attempt waits longer than the interval
    std::chrono::system_clock::time_point now;         ///< for ages
};

}  // namespace quillmoor::live::screen
