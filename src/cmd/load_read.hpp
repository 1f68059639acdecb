// Reading a chosen profile file whole, keeping whatever arrived before a failure.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "model/forms.hpp"

namespace quillmoor::cmd {

/// The most a profile file may hold. A profile is a few hundred bytes; the bound keeps a stray
/// huge file from taking the memory and the time of reading it.
inline constexpr std::size_t maxProfileBytes = std::size_t{1} << 20;

/// The bytes of the regular file at `path`. A failure ends the reading without a word: the bytes
/// read before it are the result (nothing when the file cannot be opened). Anything but a
/// regular file (a directory, a named pipe, a device such as /dev/zero) reads as nothing, and so
/// does a file longer than maxProfileBytes, which is refused before a byte of it is read.
std::string readProfileBytes(const std::string& path);

/// Where "~/" in a profile's file paths points; left as it stands when there is no home.
std::string homeForPaths();

/// A profile file read by the plain rules, or the extended ones when `extended`.
struct ProfileRead {
    std::optional<model::HostDetails> details;  ///< none when refused
    std::string why;                            ///< the extended rules name the key they refused
    bool nothingRead = false;                   ///< the file gave no bytes at all
};
ProfileRead readProfile(const std::string& path, bool extended);

}  // namespace quillmoor::cmd
