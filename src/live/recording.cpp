// The live view's recording: the `record` setting turned into a recorder, written on the
// sampler's thread so that the terminal's loop never waits on the disk.
#include "live/recording.hpp"

#include <filesystem>

#include "live/recording_copy.hpp"
#include "platform/settings/store.hpp"
#include "platform/sys/home.hpp"
#include "record/recording_path.hpp"

namespace quillmoor::live {

namespace {

// A recording started again within the second its last one started gets a name of its own
// rather than a refusal: "<name>-2.sqlite", "-3", ...
std::string unusedName(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return path;
    const auto dot = path.rfind('.');
    const std::string stem = path.substr(0, dot),
                      extension = dot == std::string::npos ? "" : path.substr(dot);
    for (int n = 2;; ++n) {
        const std::string next = stem + "-" + std::to_string(n) + extension;
        if (!std::filesystem::exists(next, error)) return next;
    }
}

// A recording with nothing under way yet, whose files are copied to `copyTo` when set.
Recording notYetRecording(const LiveTarget& target, const std::string& copyTo) {
    Recording out;
    out.slot = std::make_shared<RecordingSlot>(
        record::RecordingTarget{target.host, target.database, target.user}, copyTo);
    return out;
}

}  // namespace

Recording recordingOnAsk(const LiveTarget& target) { return notYetRecording(target, recordToSetting()); }

Recording startRecording(const LiveTarget& target) {
    const std::string copyTo = recordToSetting();
    Recording out = notYetRecording(target, copyTo);
    std::string value = platform::settings::global().get("record");
    // The file is the copy's staging and what survives a crash: a copy alone records into the
    // default place.
    if (!copyTo.empty()) {
        const auto said = record::recordingPath(value, "", "", {});
        if (said.ok() && !said.value()) value = "on";
    }
    const auto home = platform::sys::homeDirectory();
    const std::string homePath = home.ok() ? home.value() : "";
    const auto path = record::recordingPath(value, homePath, target.host, std::chrono::system_clock::now());
    if (path.ok() && !path.value()) return out;
    auto fail = [&out](const std::string& why) {
        out.notice = "not recording: " + why;
        out.failed = true;
        return out;
    };
    if (!path.ok()) return fail(path.error());
    // The default place: the recordings folder is made on first use.
    if (path.value()->rfind(homePath + "/.quillmoor/recordings/", 0) == 0) {
        if (!home.ok()) return fail(home.error());
        if (auto made = record::makeRecordingFolder(*path.value()); !made) return fail(made.error());
    }
    auto recorder = record::Recorder::create(*path.value(), {target.host, target.database, target.user});
    if (!recorder) return fail(recorder.error());
    const auto copy = out.slot->install(std::move(recorder.value()));
    out.notice = "recording to " + *path.value() + copy.text;
    out.failed = copy.error;
    return out;
}

platform::sys::Result<std::unique_ptr<record::Replay>> openReplay() {
    const std::string path = platform::settings::global().get("replay");
    if (path.empty()) return platform::sys::Result<std::unique_ptr<record::Replay>>::success(nullptr);
    return record::Replay::open(path);
}

platform::sys::Result<std::string> defaultRecordingPath(const LiveTarget& target) {
    using R = platform::sys::Result<std::string>;
    const auto home = platform::sys::homeDirectory();
    if (!home) return R::failure(home.error());
    auto path = record::recordingPath("on", home.value(), target.host, std::chrono::system_clock::now());
    if (!path) return R::failure(path.error());
    return R::success(unusedName(*path.value()));
}

SampleFunction recordedSampler(SampleFunction sample, std::shared_ptr<RecordingSlot> slot) {
    return [sample = std::move(sample), slot = std::move(slot)](const monitor::Wanted& wanted,
                                                                StatementLimits limits) {
        // A stop or a start asked for in the view is carried out even when the server does not
        // answer: a recording is ended when asked, not when the server is back.
        slot->settle();
        auto taken = sample(wanted, limits);
        if (taken.ok()) slot->record(taken.value());
        return taken;
    };
}

}  // namespace quillmoor::live
