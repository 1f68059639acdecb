// Listing the profile directory.
#pragma once

#include <string>
#include <vector>

namespace quillmoor::cmd {

/// Every entry name of the profile directory (setting `hostsDirectory`) except "." and "..", in
/// the order the directory yields them. A directory that cannot be opened is recorded in the
/// activity log and ends the process with status 0; one whose entries cannot be read ends it
/// with a fatal-error line (status 1).
std::vector<std::string> readHosts();

}  // namespace quillmoor::cmd
