// The user's home directory: HOME, else the system user database, remembered for the process.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "platform/sys/result.hpp"

namespace quillmoor::platform::sys {

/// The home directory recorded for `uid` in the user database (may be empty text), or why
/// there is none.
Result<std::string> userDatabaseHome(uid_t uid);

/// Decides the home directory from the value of HOME (null when unset) and, when that is unset
/// or empty, the user database. An empty answer from the last source is an error.
Result<std::string> chooseHome(const char* homeVariable,
                               const std::function<Result<std::string>()>& userDatabase);

/// The home directory of this process: the first answer found is remembered, so every later
/// call gives the same directory even if HOME changes.
Result<std::string> homeDirectory();

/// Forgets the remembered home directory (tests).
void resetHomeDirectory();

}  // namespace quillmoor::platform::sys
