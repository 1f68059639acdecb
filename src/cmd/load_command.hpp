// The load command record.
#pragma once

#include "platform/cli/command.hpp"

namespace quillmoor::cmd {

/// The `load` subcommand; its action runs the load flow and ignores its words.
platform::cli::Command& loadCmd();

}  // namespace quillmoor::cmd
