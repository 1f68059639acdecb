// The command tree and the entry operation.
#pragma once

#include <string>

namespace quillmoor::cmd {

/// Runs the command tree over the process's arguments.
void Execute(int argc, char** argv);

/// The value of --config; empty unless given.
const std::string& cfgFile();

}  // namespace quillmoor::cmd
