// The layered settings store: lookups and the in-memory layers.
#include "platform/settings/store.hpp"

#include <cstdlib>
#include <set>

#include "platform/text/ascii.hpp"

namespace quillmoor::platform::settings {

// Answers a lookup from the first layer that has a value: environment, then file values, then
// defaults. The two maps are filled and searched with lowered keys, so spelling in any case
// reaches the same entry.
std::string lowerKey(std::string_view key) { return text::asciiLower(key); }

void Store::setDefault(std::string_view key, std::string value) {
    defaults_[lowerKey(key)] = std::move(value);
}

void Store::automaticEnv() { envOn_ = true; }

std::string Store::get(std::string_view key) const {
    const std::string lower = lowerKey(key);
    if (envOn_) {
        // An empty variable falls through to the next layer, so it cannot blank out a setting.
        if (const char* v = std::getenv(text::asciiUpper(key).c_str()); v && *v) return v;
    }
    if (auto it = fileValues_.find(lower); it != fileValues_.end()) return it->second;
    if (auto it = defaults_.find(lower); it != defaults_.end()) return it->second;
    return {};
}

std::vector<std::string> Store::allKeys() const {
    // The set merges keys held by both maps and sorts them; names known only to the environment do
    // not appear.
    std::set<std::string> keys;
    for (auto& [k, v] : defaults_) keys.insert(k);
    for (auto& [k, v] : fileValues_) keys.insert(k);
    return {keys.begin(), keys.end()};
}

void Store::setConfigFile(std::string path) { configFile_ = std::move(path); }
void Store::setConfigName(std::string name) { configName_ = std::move(name); }

void Store::setFileValues(const std::map<std::string, std::string>& values) {
    // Without this, keys missing from the new file would keep their old values.
    fileValues_.clear();
    for (auto& [k, v] : values) fileValues_[lowerKey(k)] = v;
}

void Store::reset() { *this = Store{}; }

Store& global() {
    static Store store;
    return store;
}

}  // namespace quillmoor::platform::settings
