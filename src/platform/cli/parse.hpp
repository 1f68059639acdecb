// Reading a command's flags out of its words.
#pragma once

#include <string>
#include <vector>

#include "platform/cli/command.hpp"
#include "platform/sys/result.hpp"

namespace quillmoor::platform::cli {

/// Sets the flags of `command` (its own and inherited ones) from `args` and gives back the other
/// words in order. Long flags are --name=value or --name value (a boolean takes a value only
/// after "="); short ones -x, -xvalue, -x value, -x=value, and boolean letters combine (-ab).
/// Everything after "--" is an ordinary word. Stops at the first error and returns its message.
sys::Result<std::vector<std::string>> parseFlags(const Command& command,
                                                 const std::vector<std::string>& args);

}  // namespace quillmoor::platform::cli
