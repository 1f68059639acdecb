// A recording copied into PostgreSQL as well as written to its file: the `record_to` setting's
// connection string turned into a shipper fed by the recorder's commits.
#pragma once

#include <memory>
#include <string>

#include "platform/sys/result.hpp"
#include "record/pg_shipper.hpp"
#include "record/recorder.hpp"

namespace quillmoor::live {

/// The `record_to` setting (environment RECORD_TO): the connection string of the database that
/// recordings are copied into; empty when unset.
std::string recordToSetting();

/// Copies what `recorder` commits into the database `conninfo` names, from its next commit on
/// (which includes everything committed before). The error says why not, with no password.
platform::sys::Result<std::shared_ptr<record::PgShipper>> copyRecording(record::Recorder& recorder,
                                                                        const record::RecordingTarget& target,
                                                                        const std::string& conninfo);

}  // namespace quillmoor::live
