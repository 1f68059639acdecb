// The load command's action: listing, chooser, profile read, handle and dashboard.
#pragma once

namespace quillmoor::cmd {

/// The load flow.
void runLoad();

}  // namespace quillmoor::cmd
