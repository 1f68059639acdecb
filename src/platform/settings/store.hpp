// A layered settings store: environment over a settings file over defaults, keys without case.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/result.hpp"

namespace quillmoor::platform::settings {

/// One table of text settings. A lookup is answered by the environment (the key in upper case,
/// when set and not empty and the environment source is on), else the settings file read, else
/// the defaults, else empty text. Keys are stored in lower case.
class Store {
public:
    /// Sets the default of a key.
    void setDefault(std::string_view key, std::string value);
    /// Switches the environment source on (variable name = key in upper case, no prefix).
    void automaticEnv();
    /// The value of a key; empty text when no source answers.
    std::string get(std::string_view key) const;
    /// Every key that a default or the settings file knows, lower case, sorted.
    std::vector<std::string> allKeys() const;

    /// Names the settings file to read instead of searching for one.
    void setConfigFile(std::string path);
    /// Adds a directory to the search for the settings file.
    void addConfigPath(std::string directory);
    /// The base name (without extension) searched for.
    void setConfigName(std::string name);
    /// Finds and reads the settings file; gives the path read, or the reason nothing was read.
    sys::Result<std::string> readInConfig();
    /// Replaces the settings file's values (keys are lowered); used by readInConfig.
    void setFileValues(const std::map<std::string, std::string>& values);

    /// Forgets everything (tests).
    void reset();

    const std::string& configFile() const { return configFile_; }
    const std::vector<std::string>& configPaths() const { return configPaths_; }
    const std::string& configName() const { return configName_; }

private:
    std::map<std::string, std::string> defaults_;
    std::map<std::string, std::string> fileValues_;
    bool envOn_ = false;
    std::string configFile_;
    std::vector<std::string> configPaths_;
    std::string configName_;
};

/// The process-wide store.
Store& global();

/// Lower-cases ASCII letters.
std::string lowerKey(std::string_view key);

}  // namespace quillmoor::platform::settings
