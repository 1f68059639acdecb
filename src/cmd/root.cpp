// The command tree and the entry operation.
#include "cmd/root.hpp"

namespace quillmoor::cmd {

namespace {
std::string configFlagValue;
}

const std::string& cfgFile() { return configFlagValue; }

void Execute(int, char**) {}

}  // namespace quillmoor::cmd
