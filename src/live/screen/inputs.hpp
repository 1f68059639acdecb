// What the live view draws besides its own state: the samples, the last error, the clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "live/screen/replay_panel.hpp"
#include "live/screen/trend_view.hpp"
#include "monitor/process_usage.hpp"
#include "monitor/snapshot.hpp"
#include "monitor/tab_figures.hpp"
#include "monitor/waits.hpp"

namespace quillmoor::live::screen {

/// From this age on (against the newest sample) the database's size shows how old it is.
inline constexpr std::chrono::seconds kSizeAgeShownFrom{10};

/// Everything drawn that is not view state.
struct LiveInputs {
    std::string host, database, user;                ///< as the profile names them
    std::string link;                                ///< how the connection reached the server; may be empty
    const monitor::Snapshot* current = nullptr;      ///< the newest sample that came back
    /// The sessions the table lists (sorted and filtered as the state says); none: every backend
    /// of `current` in its order.
    const std::vector<monitor::Backend>* sessions = nullptr;
    const monitor::Snapshot* disk = nullptr;         ///< the newest sample with disk figures
    const monitor::Snapshot* diskBefore = nullptr;   ///< the one with disk figures before it
    const monitor::Snapshot* diskFirst = nullptr;    ///< the first one with disk figures
    const monitor::Snapshot* sized = nullptr;        ///< the newest sample with the database's size
    std::optional<std::string> error;                ///< the last sample failed: why (password masked)
    /// The last try for disk figures failed (and none came since): why (password masked).
    std::optional<std::string> diskGivenUp;
    std::optional<std::chrono::seconds> nextSampleIn;  ///< until the next sample; none while paused
    bool sampling = false;                           ///< a sample is under way
    bool backingOff = false;                         ///< the next attempt waits longer than the interval
    std::chrono::system_clock::time_point now;       ///< for ages
    const monitor::TabFigures* tabs = nullptr;        ///< the newest figures of the other tabs
    const monitor::TabFigures* tabsBefore = nullptr;  ///< the ones with statements before, for rates
    const monitor::WaitHistory* waits = nullptr;      ///< the wait events of the last minutes
    /// Each backend's CPU, memory and I/O since the sample before, when the server runs on this
    /// machine; empty otherwise (and the columns are left out, not shown as zero).
    std::map<std::int64_t, monitor::ProcessUsage> usage;
    bool serversTab = false;                         ///< opened from the fleet: "servers" leads the tabs
    const record::Trends* trends = nullptr;          ///< recent figures; none: no sparkline, no chart
    TrendView trendView;                             ///< what is shown of them
    bool recording = false;                          ///< every sample goes into a recording
    const ReplayInputs* replay = nullptr;            ///< a recording is shown, not a server
};

}  // namespace quillmoor::live::screen
