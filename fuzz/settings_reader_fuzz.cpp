// Fuzz target for one settings-file reader, named at build time by SETTINGS_READER (readJson,
// readToml, ...). No text may crash or hang the reader, however deeply it nests; what is read
// has lower-case keys; and the TOML reader gets back any UTF-8 value written as a basic string.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/settings/readers.hpp"
#include "platform/settings/store.hpp"
#include "platform/text/utf8.hpp"

#ifndef SETTINGS_READER
#error "SETTINGS_READER names the reader under test"
#endif

namespace {

namespace settings = quillmoor::platform::settings;

void check(bool holds) {
    if (!holds) __builtin_trap();
}

void readAndCheck(std::string_view text) {
    const auto values = settings::SETTINGS_READER(text);
    if (!values) return;
    for (const auto& [key, value] : values.value())
        for (char c : key) check(c < 'A' || c > 'Z');
}

// Deep nesting comes from repeating an opening ("[", "{\"a\":", "a {", "- "), which the
// mutations reach only slowly; a short input is therefore also read repeated many times over.
constexpr std::size_t repeatedUpTo = 16;
constexpr std::size_t repeatedLength = 60000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    readAndCheck(text);

    if (size > 0 && size <= repeatedUpTo) {
        std::string repeated;
        repeated.reserve(repeatedLength + size);
        while (repeated.size() < repeatedLength) repeated += text;
        readAndCheck(repeated);
    }

    if (settings::SETTINGS_READER == &settings::readToml && quillmoor::platform::text::validUtf8(text)) {
        const auto back = settings::readToml("k = " + settings::tomlBasicString(text) + "\n");
        check(back.ok() && back.value().size() == 1 && back.value().at("k") == text);
    }
    return 0;
}
