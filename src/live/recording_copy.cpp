// A recording copied into PostgreSQL as well as written to its file.
#include "live/recording_copy.hpp"

#include "platform/settings/store.hpp"

namespace quillmoor::live {

// Turns a connection string into a shipper that the recorder wakes when it commits. A string that
// cannot be parsed ends the work before anything is registered, so the recorder goes on as it was.
std::string recordToSetting() { return platform::settings::global().get("record_to"); }

platform::sys::Result<std::shared_ptr<record::PgShipper>> copyRecording(record::Recorder& recorder,
                                                                        const record::RecordingTarget& target,
                                                                        const std::string& conninfo) {
    using R = platform::sys::Result<std::shared_ptr<record::PgShipper>>;
    auto destination = record::PgDestination::parse(conninfo);
    if (!destination) return R::failure(destination.error());
    // The last field is the present time in seconds since the system clock's epoch, with its
    // fraction.
    record::CopiedRecording copied{
        record::newRecordingId(),
        target.host,
        target.database,
        target.user,
        recorder.path(),
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count()};
    auto shipper = std::make_shared<record::PgShipper>(
        std::make_unique<record::PgCopier>(std::move(destination).value(), std::move(copied)));
    // The callback holds a share of its own, so the shipper lives as long as the callback does,
    // whatever the caller does with the returned pointer.
    recorder.onCommit([shipper] { shipper->wake(); });
    return R::success(std::move(shipper));
}

}  // namespace quillmoor::live
