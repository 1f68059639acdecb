// The live view's recording: the `record` setting turned into a recorder, and the sampling
// function that hands every sample to it on the sampler's own thread.
#pragma once

#include <memory>
#include <string>

#include "live/loop.hpp"
#include "live/sampler.hpp"
#include "record/recorder.hpp"
#include "record/replay.hpp"

namespace quillmoor::live {

/// What the view was given to record with, and what to say about it when it opens.
struct Recording {
    std::shared_ptr<record::Recorder> recorder;  ///< none: nothing is recorded
    std::string notice;                          ///< "recording to ..." or why not; empty when not wanted
    bool failed = false;                         ///< the notice is an error
};

/// Reads the `record` setting (environment RECORD) and makes its recorder for `target`.
Recording startRecording(const LiveTarget& target);

/// The `replay` setting (environment REPLAY): the recording to show instead of the server;
/// nothing when unset, and why not when it cannot be opened.
platform::sys::Result<std::unique_ptr<record::Replay>> openReplay();

/// `sample`, with every snapshot it takes written to `recorder` before it is handed over.
SampleFunction recordedSampler(SampleFunction sample, std::shared_ptr<record::Recorder> recorder);

}  // namespace quillmoor::live
