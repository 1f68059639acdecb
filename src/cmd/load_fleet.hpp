// The load command's fleet flow: every profile read, then the fleet view over them.
#pragma once

namespace quillmoor::cmd {

/// Reads every entry of the profile directory (as readHosts lists it) and runs the fleet view
/// over them; a profile that cannot be read gets a row that says why.
void runFleetLoad();

}  // namespace quillmoor::cmd
