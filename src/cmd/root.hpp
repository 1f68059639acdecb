// The command tree and the entry operation.
#pragma once

#include <string>

#include "platform/cli/command.hpp"

namespace quillmoor::cmd {

/// Sets the command tree up (once per process) and runs it over the process's arguments; on a
/// reported error writes its text as a message line and ends the process with status 1.
void Execute(int argc, char** argv);

/// The value of --config; empty unless given.
const std::string& cfgFile();

/// The root command `quillmoor`; it has no action, so alone it shows its help screen.
platform::cli::Command& rootCmd();

}  // namespace quillmoor::cmd
