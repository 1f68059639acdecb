// The live view's loop: keys, samples, signals and a one-second tick on one thread, drawn
// through the toolkit's presenter; the server is only ever waited on by the sampler.
#pragma once

#include <functional>
#include <string>

#include "live/sampler.hpp"
#include "platform/sys/result.hpp"

namespace quillmoor::live {

struct Recording;
}  // namespace quillmoor::live

namespace quillmoor::record {
class Replay;
}

namespace quillmoor::live {

/// How a run ended.
enum class LiveEnding {
    Left,          ///< q or Ctrl-C
    TerminalGone,  ///< the terminal hung up, failed or reached its end
};

/// What the header names: the profile's host, database and user.
struct LiveTarget {
    std::string host, database, user;
    /// How the connection reached the server, asked at every frame (it must not wait); none, or
    /// an empty answer, shows nothing.
    std::function<std::string()> link;
    bool fromFleet = false;  ///< opened from the fleet view: its "servers" tab (key 0) leads back
};

/// Runs the live view on the screen the toolkit's Terminal holds until the user leaves or the
/// terminal goes away, sampling through `sample` and acting through `request`. Records the
/// run's activity-log lines. Fails, before anything is drawn, when its descriptors cannot be
/// made. With a `recording`, the status line says what it records to and when it stops (the
/// samples reach its recorder through `sample`, on the sampler's thread). With a `replay`,
/// nothing is sampled: the view shows the recording's samples, with its time line.
platform::sys::Result<LiveEnding> runLiveView(const LiveTarget& target, SampleFunction sample,
                                              RequestFunction request, const Recording* recording = nullptr,
                                              record::Replay* replay = nullptr);

}  // namespace quillmoor::live
