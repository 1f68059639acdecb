// Whether profiles are read, written and connected in their extended form: the `profiles` setting.
#pragma once

#include <string_view>

namespace quillmoor::profile {

/// True when the setting's value is "extended", in any letter case.
bool extendedProfiles(std::string_view settingValue);

/// The `profiles` setting as the settings store answers it, read by extendedProfiles.
bool extendedProfilesWanted();

}  // namespace quillmoor::profile
