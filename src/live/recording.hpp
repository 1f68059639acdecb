// The live view's recording: the `record` setting turned into a recorder, and the sampling
// function that hands every sample to it on the sampler's own thread.
#pragma once

#include <memory>
#include <string>

#include "live/loop.hpp"
#include "live/recording_slot.hpp"
#include "live/sampler.hpp"
#include "record/recorder.hpp"
#include "record/replay.hpp"

namespace quillmoor::live {

/// What the view records with, and what to say about it when it opens.
struct Recording {
    std::shared_ptr<RecordingSlot> slot;  ///< holds the recorder once there is one
    std::string notice;                   ///< "recording to ..." or why not; empty when not wanted
    bool failed = false;                  ///< the notice is an error
};

/// Reads the `record` setting (environment RECORD) and makes its recorder for `target`; the
/// slot is there either way, for a recording asked for later.
Recording startRecording(const LiveTarget& target);

/// A recording made only when asked for in the view (`R`), into the default place for the
/// target's profile; the `record` setting is not read. For views opened one after another from
/// the fleet, where one file named by the setting would mix several servers.
Recording recordingOnAsk(const LiveTarget& target);

/// Where a recording asked for in the view goes: the default place for the target's profile,
/// with a number added when a file of that name is there already.
platform::sys::Result<std::string> defaultRecordingPath(const LiveTarget& target);

/// The `replay` setting (environment REPLAY): the recording to show instead of the server;
/// nothing when unset, and why not when it cannot be opened.
platform::sys::Result<std::unique_ptr<record::Replay>> openReplay();

/// `sample`, with every snapshot it takes handed to `slot` (on the sampler's thread) before it
/// is handed over.
SampleFunction recordedSampler(SampleFunction sample, std::shared_ptr<RecordingSlot> slot);

}  // namespace quillmoor::live
