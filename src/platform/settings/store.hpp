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
    /// Adds a directory to the search for the settings file; it is made absolute and
    /// normalised (no "." or ".." parts, no doubled or trailing "/").
    void addConfigPath(std::string directory);
    /// The base name (without extension) searched for.
    void setConfigName(std::string name);
    /// Reads the named settings file, or else searches each directory for the base name with
    /// each extension in turn and reads the first that exists and is not a directory. Files
    /// over 1 MiB, or that are not regular files, are not read. Gives the path read, or the
    /// reason nothing was read (the settings file's values are then left unchanged).
    sys::Result<std::string> readInConfig();
    /// Writes every key that allKeys() names, with its value, as a TOML file of `key = "value"`
    /// lines in ascending key order. Only when nothing at all is at `path`: the file is created
    /// exclusively (mode 0644 less the umask), flushed to storage and closed; a file left
    /// half-written is removed. Gives the path written or why nothing was.
    sys::Result<std::string> writeConfigIfAbsent(const std::string& path) const;

    /// Replaces the settings file's values (keys are lowered); used by readInConfig.
    void setFileValues(const std::map<std::string, std::string>& values);

    /// Forgets everything (tests).
    void reset();

    /// The settings file named with setConfigFile, or empty text.
    const std::string& configFile() const { return configFile_; }
    /// The directories searched, normalised, in the order added.
    const std::vector<std::string>& configPaths() const { return configPaths_; }
    /// The base name searched for.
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

/// The text as a TOML basic string: in double quotes, with \\ \" \b \t \n \f \r for those
/// characters, \uXXXX (upper-case hex) for other control characters and DEL, all else as is.
std::string tomlBasicString(std::string_view text);

/// Normalises a directory path without touching the file system: made absolute against the
/// working directory, "." and empty parts dropped, ".." taking back one part, no trailing "/".
std::string cleanDirectory(std::string_view path);

/// The extensions searched for a settings file, in the order tried.
const std::vector<std::string>& searchedExtensions();

/// Parses a settings file's text by the format its extension names. Text that is not UTF-8,
/// or holds a NUL, is refused whatever the format.
sys::Result<std::map<std::string, std::string>> parseSettings(std::string_view extension,
                                                              std::string_view text);

}  // namespace quillmoor::platform::settings
