// Reading a chosen profile file whole, keeping whatever arrived before a failure.
#include "cmd/load_read.hpp"

#include "platform/sys/read_file.hpp"

namespace quillmoor::cmd {

std::string readProfileBytes(const std::string& path) {
    // What stopped the reading needs no word of its own: the profile reader refuses what is
    // left. A file over the bound reads as nothing, even one that grew past it while being
    // read: its first megabyte could otherwise pass for a whole profile.
    platform::sys::FileRead read = platform::sys::readRegularFile(path, maxProfileBytes);
    if (read.tooLarge) return {};
    return std::move(read.bytes);
}

}  // namespace quillmoor::cmd
