// Fuzz target for the settings-file readers: the first byte picks the format, the rest is the
// file. No input may crash a reader; what is read has lower-case keys; and any UTF-8 value
// written as a TOML string reads back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/settings/readers.hpp"
#include "platform/settings/store.hpp"
#include "platform/text/utf8.hpp"

namespace {

namespace settings = quillmoor::platform::settings;

void check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto& extensions = settings::searchedExtensions();
    const std::string& extension = extensions[data[0] % extensions.size()];
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    auto values = settings::parseSettings(extension, text);
    if (values)
        for (const auto& [key, value] : values.value())
            for (char c : key) check(c < 'A' || c > 'Z');

    if (quillmoor::platform::text::validUtf8(text)) {
        auto back = settings::readToml("k = " + settings::tomlBasicString(text) + "\n");
        check(back.ok() && back.value().size() == 1 && back.value().at("k") == text);
    }
    return 0;
}
