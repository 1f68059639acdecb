// What the live view draws besides its own state: the samples, the last error, the clock.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "live/screen/replay_panel.hpp"
#include "live/screen/trend_view.hpp"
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
    const record::Trends* trends = nullptr;            ///< recent figures; none: no sparkline, no chart
    TrendView trendView;                               ///< what is shown of them
    bool recording = false;                            ///< every sample goes into a recording
    const ReplayInputs* replay = nullptr;              ///< a recording is shown, not a server
};

}  // namespace quillmoor::live::screen
