// The object walk shared by the profile readers: the four fields, and a hook for other keys.
#pragma once

#include <functional>
#include <string_view>

#include "model/forms.hpp"
#include "profile/json_scanner.hpp"

namespace quillmoor::profile {

/// What a hook made of a key that is none of the four fields.
enum class OtherKey {
    Unknown,  ///< not the hook's: the value is skipped
    Read,     ///< the hook consumed the value
    Refused,  ///< the hook consumed or rejected the value; the profile is refused
};

/// Called with the scanner standing at the key's value.
using OtherKeyHook = std::function<OtherKey(std::string_view key, JsonScanner& scanner)>;

/// True when `key` (valid UTF-8) equals the ASCII `name` once letter case is ignored, as the
/// reader matches every key.
bool keyMatches(std::string_view key, std::string_view name);

/// Reads a whole profile text (one object, or null) into `details`; false when the text is not a
/// profile or the hook refused a value.
bool readProfileText(std::string_view bytes, model::HostDetails& details, const OtherKeyHook& hook);

}  // namespace quillmoor::profile
