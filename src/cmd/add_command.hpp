// The add command record.
#pragma once

#include "platform/cli/command.hpp"

namespace quillmoor::cmd {

/// The `add` subcommand; its action runs the add-host form and ignores its words.
platform::cli::Command& addCmd();

}  // namespace quillmoor::cmd
