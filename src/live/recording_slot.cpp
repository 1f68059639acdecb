// A view's recorder, shared by its loop and its sampler; only the sampler touches the file.
#include "live/recording_slot.hpp"

#include <utility>

#include "live/recording_copy.hpp"
#include "record/recording_path.hpp"

namespace quillmoor::live {

// Passes recordings between a thread that wants them and one that makes them. ask() and
// askToStop() leave a wish under the mutex; settle(), which record() runs first, takes the wishes
// out, opens or closes files with the mutex free, then stores the new recorder and a notice.
// takeNotice() hands that notice over, or else one from the recorder or its copy.
RecordingSlot::RecordingSlot(record::RecordingTarget target, std::string copyTo)
    : target_(std::move(target)), copyTo_(std::move(copyTo)) {}

RecordingSlot::CopyStart RecordingSlot::install(std::shared_ptr<record::Recorder> recorder) {
    // Runs before the lock is taken: startCopy() locks the same mutex, which is not recursive.
    CopyStart copy = startCopy(*recorder);
    std::lock_guard lock(mutex_);
    recorder_ = std::move(recorder);
    return copy;
}

RecordingSlot::CopyStart RecordingSlot::startCopy(record::Recorder& recorder) {
    if (copyTo_.empty()) return {};
    auto shipper = copyRecording(recorder, target_, copyTo_);
    if (!shipper) return {"; not copying it: " + shipper.error(), true};
    // Read before the move below empties the result.
    const std::string to = shipper.value()->describe();
    std::lock_guard lock(mutex_);
    shipper_ = std::move(shipper).value();
    return {" and copying it to " + to, false};
}

void RecordingSlot::ask(std::string path) {
    std::lock_guard lock(mutex_);
    // A pending stop lets a new path through, so one settle() can end a recording and start the
    // next. A second path asked for while the first still waits is dropped.
    if ((recorder_ && recorder_->recording() && !stopAsked_) || asked_) return;
    asked_ = std::move(path);
}

void RecordingSlot::askToStop() {
    std::lock_guard lock(mutex_);
    if (recorder_ && recorder_->recording()) stopAsked_ = true;
}

void RecordingSlot::say(Notice notice) {
    // A stop and a start carried out together are both said.
    if (notice_) {
        notice_->text += "; " + notice.text;
        notice_->error = notice_->error || notice.error;
    } else {
        notice_ = std::move(notice);
    }
}

void RecordingSlot::settle() {
    std::shared_ptr<record::Recorder> ended;
    std::shared_ptr<record::PgShipper> endedCopy;
    std::optional<std::string> asked;
    {
        std::lock_guard lock(mutex_);
        if (stopAsked_) {
            // Taking both pointers out under the lock leaves the slot empty at once and lets the
            // slow closing below run without it.
            ended = std::exchange(recorder_, nullptr);
            endedCopy = std::exchange(shipper_, nullptr);
        }
        stopAsked_ = false;
        asked = std::move(asked_);
        asked_.reset();
        if (!ended && !asked) return;
    }
    if (ended) {
        // Copied now, since the recorder may be gone after the reset.
        const std::string path = ended->path();
        // The last hold on it: it commits what is pending and closes the file, here on the
        // sampler's thread like every other write to it.
        ended.reset();
        // Then the copy, which is given a moment for that last commit.
        endedCopy.reset();
        std::lock_guard lock(mutex_);
        say(Notice{"recording stopped; the file is " + path, false});
    }
    if (asked) {
        auto folder = record::makeRecordingFolder(*asked);
        auto made = folder
                        ? record::Recorder::create(*asked, target_)
                        : platform::sys::Result<std::unique_ptr<record::Recorder>>::failure(folder.error());
        const CopyStart copy = made ? startCopy(*made.value()) : CopyStart{};
        std::lock_guard lock(mutex_);
        if (made) {
            recorder_ = std::move(made.value());
            say(Notice{"recording to " + *asked + copy.text, copy.error});
        } else {
            say(Notice{"not recording: " + made.error(), true});
        }
    }
}

void RecordingSlot::record(const monitor::Snapshot& snapshot) {
    settle();
    std::shared_ptr<record::Recorder> recorder;
    {
        std::lock_guard lock(mutex_);
        // This share keeps the recorder alive through add(), which runs unlocked so that the other
        // thread's calls need not wait for the write.
        recorder = recorder_;
    }
    if (recorder && recorder->recording()) recorder->add(snapshot);
}

bool RecordingSlot::recording() const {
    std::lock_guard lock(mutex_);
    return recorder_ && recorder_->recording() && !stopAsked_;
}

std::string RecordingSlot::path() const {
    std::lock_guard lock(mutex_);
    if (asked_) return *asked_;
    return recorder_ ? recorder_->path() : "";
}

std::optional<RecordingSlot::Notice> RecordingSlot::takeNotice() {
    std::lock_guard lock(mutex_);
    // One notice per call: the slot's own goes first, and one from the recorder or the copy waits
    // for a later call.
    if (notice_) {
        auto out = std::move(notice_);
        notice_.reset();
        return out;
    }
    if (!recorder_) return std::nullopt;
    if (auto stopped = recorder_->takeNotice()) return Notice{std::move(*stopped), true};
    if (shipper_)
        if (auto copy = shipper_->takeNotice()) return Notice{std::move(copy->text), copy->error};
    return std::nullopt;
}

}  // namespace quillmoor::live
