// A view's recorder, shared by its loop (which asks for one and reads how it goes) and its
// sampler (which makes it and writes every sample to it), so that no file is touched on the
// loop's thread.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "monitor/snapshot.hpp"
#include "record/pg_shipper.hpp"
#include "record/recorder.hpp"

namespace quillmoor::live {

/// Thread-safe; record() is called by the sampler's thread only.
class RecordingSlot {
public:
    /// With a `copyTo` connection string, every recorder of the slot is copied into that
    /// database too.
    explicit RecordingSlot(record::RecordingTarget target, std::string copyTo = {});

    /// What the notice that a recording started adds about its copy: where it goes, or why it
    /// does not (an error); empty without a copy to make.
    struct CopyStart {
        std::string text;
        bool error = false;
    };
    /// A recorder made before the view opened (the `record` setting).
    CopyStart install(std::shared_ptr<record::Recorder> recorder);
    /// Asks for a recording into `path`, made by the sampler with its next sample; nothing
    /// when one is under way or asked for already.
    void ask(std::string path);
    /// Asks for the recording under way to end: the sampler closes its file before its next
    /// sample, and the notice says where the file is. Nothing when none is under way.
    void askToStop();
    /// Carries out what was asked: closes the recording asked to end, then makes the one asked
    /// for. Called by the sampler before each sample, whether or not the sample succeeds.
    void settle();
    /// Settles, then writes the sample to the recorder, if any.
    void record(const monitor::Snapshot& snapshot);
    /// True while a recorder writes and is not asked to end.
    bool recording() const;
    /// The recorder's file, or the one asked for; empty when neither.
    std::string path() const;
    /// What the status line should say about the recording, once: it started, could not start,
    /// or stopped (the last two are errors).
    struct Notice {
        std::string text;
        bool error = false;
    };
    std::optional<Notice> takeNotice();

private:
    CopyStart startCopy(record::Recorder& recorder);
    void say(Notice notice);  // under mutex_

    const record::RecordingTarget target_;
    const std::string copyTo_;
    // Before the recorder, which commits its last batch for the copy as it goes.
    std::shared_ptr<record::PgShipper> shipper_;
    mutable std::mutex mutex_;
    std::shared_ptr<record::Recorder> recorder_;
    std::optional<std::string> asked_;
    bool stopAsked_ = false;
    std::optional<Notice> notice_;
};

}  // namespace quillmoor::live
