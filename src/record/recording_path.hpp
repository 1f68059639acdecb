// Where a recording goes: the `record` setting's value read as off, on (the default place) or a
// file name.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sys/result.hpp"

namespace quillmoor::record {

/// The file a view started at `start` for `profile` records into, or nothing when `value` says
/// not to record (empty, "off", "no", "false", "0"). "on", "yes", "true" and "1" choose
/// `<home>/.quillmoor/recordings/<profile>-<YYYYMMDD-HHMMSS>.sqlite` (local time; characters
/// of the profile other than letters, digits, '.', '-' and '_' become '_'); any other value is
/// the file's own name. A connection string is refused with a reason.
platform::sys::Result<std::optional<std::string>> recordingPath(std::string_view value, std::string_view home,
                                                                std::string_view profile,
                                                                std::chrono::system_clock::time_point start);

/// Makes the folder of a default recording, for the user alone, when it is missing.
platform::sys::Result<bool> makeRecordingFolder(const std::string& path);

}  // namespace quillmoor::record
