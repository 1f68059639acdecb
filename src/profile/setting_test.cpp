// Tests of the `profiles` setting: which values switch extended profiles on, read through the store.
#include "profile/setting.hpp"

#include <gtest/gtest.h>

#include "platform/settings/store.hpp"

namespace quillmoor::profile {
namespace {

TEST(ProfilesSetting, OnlyTheWordExtendedInAnyCaseTurnsItOn) {
    for (const char* on : {"extended", "EXTENDED", "Extended"}) EXPECT_TRUE(extendedProfiles(on)) << on;
    for (const char* off : {"", "basic", "on", "1", " extended", "extended ", "extend"})
        EXPECT_FALSE(extendedProfiles(off)) << off;
}

TEST(ProfilesSetting, IsReadThroughTheStore) {
    auto& store = platform::settings::global();
    store.setFileValues({});
    EXPECT_FALSE(extendedProfilesWanted());
    store.setFileValues({{"profiles", "Extended"}});
    EXPECT_TRUE(extendedProfilesWanted());
    store.setFileValues({{"profiles", "plain"}});
    EXPECT_FALSE(extendedProfilesWanted());
    store.setFileValues({});
}

}  // namespace
}  // namespace quillmoor::profile
