// Tests of the settings store's layers: precedence, keys without case, the environment source.
#include "platform/settings/store.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace quillmoor::platform::settings {
namespace {

// Sets or clears one environment variable for the life of the object.
class EnvVar {
public:
    // The old value is copied into a std::string before anything is set, because the pointer from
    // getenv may no longer be good after setenv or unsetenv. An empty optional removes the
    // variable, while an optional holding "" sets it to empty text, and the precedence cases need
    // both.
    EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~EnvVar() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Kept as a bare pointer, so the name must outlive the object; the tests here pass string
    // literals.
    const char* name_;
    // Empty when the variable was not set before, so the destructor removes it again instead of
    // leaving it set to empty text.
    std::optional<std::string> old_;
};

TEST(Store, PrecedenceOfTheThreeSources) {
    struct Case {
        const char* name;
        std::optional<std::string> defaultValue, fileValue, envValue;
        bool envOn;
        std::string expected;
    };
    const Case cases[] = {
        {"default only", "d", std::nullopt, std::nullopt, true, "d"},
        {"file over default", "d", "f", std::nullopt, true, "f"},
        {"environment over file", "d", "f", "e", true, "e"},
        {"environment over default", "d", std::nullopt, "e", true, "e"},
        {"empty environment ignored", "d", "f", "", true, "f"},
        {"environment source off", "d", "f", "e", false, "f"},
        {"file only", std::nullopt, "f", std::nullopt, true, "f"},
        {"nothing answers", std::nullopt, std::nullopt, std::nullopt, true, ""},
        {"empty environment and nothing else", std::nullopt, std::nullopt, "", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that each case gets its own value and the previous setting
        // is put back before the next case starts. The default, the file value, the variable and
        // the lookup all spell the key differently, so each case also depends on case being
        // ignored.
        EnvVar env("QMSTORETEST_KEY", c.envValue);
        Store store;
        if (c.defaultValue) store.setDefault("qmStoreTest_Key", *c.defaultValue);
        if (c.fileValue) store.setFileValues({{"QMSTORETEST_key", *c.fileValue}});
        if (c.envOn) store.automaticEnv();
        // A key that no source answers reads as "", which is why the last two cases expect empty
        // text and not an error.
        EXPECT_EQ(store.get("qmstoretest_key"), c.expected);
    }
}

TEST(Store, KeysWithoutCase) {
    // With the environment source on, a HOSTSDIRECTORY inherited from the caller would outrank the
    // default "/a", so it is removed for the length of the test.
    EnvVar env("HOSTSDIRECTORY", std::nullopt);
    Store store;
    store.automaticEnv();
    store.setDefault("hostsDirectory", "/a");
    for (const char* spelling : {"hostsDirectory", "hostsdirectory", "HOSTSDIRECTORY", "HostsDirectory"})
        EXPECT_EQ(store.get(spelling), "/a") << spelling;
    // Another spelling must overwrite the same entry. If the spellings were stored apart, allKeys
    // would return two names below instead of the one in lower case.
    store.setDefault("HOSTSdirectory", "/b");
    EXPECT_EQ(store.get("hostsDirectory"), "/b");
    EXPECT_EQ(store.allKeys(), std::vector<std::string>{"hostsdirectory"});
}

TEST(Store, EnvironmentNameIsTheWholeKeyInUpperCase) {
    EnvVar env("LOGLEVEL", "info");
    // A decoy: a lookup that put a prefix before the key would return "wrong" here.
    EnvVar prefixed("QUILLMOOR_LOGLEVEL", "wrong");
    Store store;
    store.setDefault("logLevel", "debug");
    EXPECT_EQ(store.get("logLevel"), "debug") << "environment read before it was switched on";
    store.automaticEnv();
    EXPECT_EQ(store.get("logLevel"), "info");
    EXPECT_EQ(store.get("LogLevel"), "info");
}

TEST(Store, EnvironmentIsReadAtEachLookup) {
    Store store;
    store.automaticEnv();
    store.setDefault("qmStoreLive", "d");
    {
        EnvVar env("QMSTORELIVE", "first");
        EXPECT_EQ(store.get("qmStoreLive"), "first");
    }
    // The inner EnvVar is gone and the variable is back to its earlier state, so the default shows
    // again. A value remembered from the first lookup would still read "first".
    EXPECT_EQ(store.get("qmStoreLive"), "d");
}

TEST(Store, AllKeysMergesDefaultsAndFileSorted) {
    Store store;
    store.setDefault("logLevel", "debug");
    store.setDefault("configHome", ".x");
    // "loglevel" here and the default "logLevel" are one key, so four entries give three names, in
    // lower case and sorted.
    store.setFileValues({{"Zeta", "1"}, {"loglevel", "info"}});
    EXPECT_EQ(store.allKeys(), (std::vector<std::string>{"confighome", "loglevel", "zeta"}));
    store.setFileValues({{"other", "2"}});
    EXPECT_EQ(store.allKeys(), (std::vector<std::string>{"confighome", "loglevel", "other"}));
    EXPECT_EQ(store.get("zeta"), "") << "a second file replaces the first";
}

TEST(Store, ResetForgetsEverything) {
    EnvVar env("QMSTORERESET", "e");
    Store store;
    store.setDefault("a", "1");
    store.setFileValues({{"b", "2"}});
    store.automaticEnv();
    store.setConfigName(".config");
    store.addConfigPath("/x");
    store.setConfigFile("/y.toml");
    store.reset();
    EXPECT_EQ(store.get("a"), "");
    EXPECT_EQ(store.get("b"), "");
    // QMSTORERESET still holds "e" at this point, as env lives to the end of the test, so only a
    // switched-off source can give empty text.
    EXPECT_EQ(store.get("qmStoreReset"), "") << "environment source should be off again";
    EXPECT_TRUE(store.configPaths().empty());
    EXPECT_EQ(store.configName(), "");
    EXPECT_EQ(store.configFile(), "");
}

}  // namespace
}  // namespace quillmoor::platform::settings
