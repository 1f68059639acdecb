// Whether profiles are read, written and connected in their extended form: the `profiles` setting.
#include "profile/setting.hpp"

#include "platform/settings/store.hpp"
#include "platform/text/ascii.hpp"

namespace quillmoor::profile {

bool extendedProfiles(std::string_view settingValue) {
    return platform::text::asciiLower(settingValue) == "extended";
}

bool extendedProfilesWanted() { return extendedProfiles(platform::settings::global().get("profiles")); }

}  // namespace quillmoor::profile
