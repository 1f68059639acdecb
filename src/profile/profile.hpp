// Host profile files: the file format, the reading rules, names, paths and creation.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/forms.hpp"
#include "platform/sys/result.hpp"

namespace quillmoor::profile {

/// The exact bytes of a profile file for these details. Details with Options also get, after the
/// four fields, a line for each connection key whose value differs from its default.
std::string encodeProfile(const model::HostDetails& details);

/// Reads a profile file's bytes by the reading rules; nullopt when they reject it. Every field
/// read is valid UTF-8: each lone surrogate escape, and each byte that belongs to no valid UTF-8
/// sequence (as platform::text::decodeRune sees it), becomes one U+FFFD.
std::optional<model::HostDetails> decodeProfile(std::string_view bytes);

/// The port written as decimal digits only (no sign, blank or fraction), 1 to 65535; nullopt
/// otherwise.
std::optional<int> portFromText(std::string_view digits);

/// True for the client's six TLS modes, spelled as the client spells them.
bool isSslMode(std::string_view mode);

/// What a refused port, or TLS mode, is told with.
inline constexpr const char* portRule = "port must be a whole number from 1 to 65535";
inline constexpr const char* sslModeRule =
    "sslmode must be one of disable, allow, prefer, require, verify-ca, verify-full";

/// The longest connect time-out a profile may ask for, in seconds.
inline constexpr int maxConnectTimeout = 3600;

/// Reads an extended profile: the rules of decodeProfile, and besides the four fields the keys
/// "port" (1 to 65535, a JSON number or a string of decimal digits), "sslmode" (one of the
/// client's six modes), "sslrootcert", "sslcert", "sslkey" (strings; a leading "~/" is `home`)
/// and "connectTimeout" (seconds, 1 to maxConnectTimeout, written like the port), matched
/// without regard to case; null stands for a key not given. The result always carries Options.
/// A value of the wrong kind or out of range refuses the profile with a text that names the
/// key; text that is no profile at all gives "not a profile".
platform::sys::Result<model::HostDetails> decodeExtendedProfile(std::string_view bytes,
                                                                std::string_view home);

/// True when the host name can name a profile file: no "/", not "." and not "..".
bool isPlainFileName(std::string_view hostname);

/// The profile directory, "/" and the host name, joined as they are.
std::string profilePath(std::string_view directory, std::string_view hostname);

/// True only when asking about the entry at `path` (following links) says nothing is there;
/// any other answer, a failure to answer, or a path holding a NUL byte makes it taken.
bool isPathFree(const std::string& path);

/// How creating a profile file ended.
enum class CreateOutcome { Created, CannotCreate, WriteFailed };

/// The outcome, and the system's error text when it is not Created ("write <path>: <reason>"
/// after a failed write or close; "open <path>: <reason>" when the file could not be made).
struct CreateResult {
    CreateOutcome outcome;
    std::string error;
};

/// Creates the profile file (owner read/write only, never over an existing entry or through a
/// link) and writes the encoded details; a file left half-written is removed again.
CreateResult createProfileFile(const std::string& path, const model::HostDetails& details);

}  // namespace quillmoor::profile
