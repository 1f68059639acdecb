// Reading a chosen profile file whole, keeping whatever arrived before a failure.
#include "cmd/load_read.hpp"

#include "platform/sys/read_file.hpp"

namespace quillmoor::cmd {

std::string readProfileBytes(const std::string& path) {
    // A profile has no size bound: whatever a regular file holds is read. What stopped the
    // reading needs no word of its own, the profile reader refuses what is left.
    return platform::sys::readRegularFile(path, std::nullopt).bytes;
}

}  // namespace quillmoor::cmd
