// Reads an INI settings file; every key is qualified by its section.
#include <ini.h>

#include <string>

#include "platform/settings/readers.hpp"

namespace quillmoor::platform::settings {

namespace {

int onEntry(void* user, const char* section, const char* name, const char* value) {
    auto* values = static_cast<Values*>(user);
    const std::string qualified = std::string(*section ? section : "DEFAULT") + "." + name;
    putSetting(*values, qualified, value);
    return 1;
}

// The library reads a line of more than its buffer as two lines, so the tail of a long line
// would turn into an entry of its own; such a file is refused rather than misread.
bool hasOverlongLine(std::string_view text) {
    constexpr size_t longest = INI_MAX_LINE - 2;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (end - start > longest) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

sys::Result<Values> readIni(std::string_view text) {
    if (hasOverlongLine(text)) return sys::Result<Values>::failure("line too long");
    // The parser wants a terminated string; a NUL inside would end the text early.
    if (text.find('\0') != std::string_view::npos) return sys::Result<Values>::failure("not text");
    const std::string terminated(text);
    Values values;
    if (int line = ini_parse_string(terminated.c_str(), onEntry, &values); line != 0)
        return sys::Result<Values>::failure("malformed line " + std::to_string(line));
    return sys::Result<Values>::success(std::move(values));
}

}  // namespace quillmoor::platform::settings
