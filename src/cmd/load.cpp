// The load command's action: listing, chooser, profile read, handle and dashboard.
#include "cmd/load.hpp"

namespace quillmoor::cmd {

void runLoad() {}

}  // namespace quillmoor::cmd
