// Fuzz target for key naming: any read from the keyboard gets a name or an error, never a crash;
// UTF-8 bytes always get a name, and that name is UTF-8 too.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/menu/keys.hpp"
#include "platform/text/utf8.hpp"

namespace {

namespace menu = quillmoor::platform::menu;
namespace text = quillmoor::platform::text;

void check(bool holds) {
    if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One read never holds more than the runtime's buffer, and never nothing.
    if (size == 0 || size > menu::maxKeyRead) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const auto name = menu::keyName(bytes);
    const bool utf8 = text::validUtf8(bytes);
    check(name.ok() == utf8);
    if (!name.ok()) {
        check(!name.error().empty());
        return 0;
    }
    const std::string& key = name.value();
    check(text::validUtf8(key));
    // Without ESC in front, only a lone control byte has a name of its own; text names itself.
    const auto first = static_cast<unsigned char>(bytes[0]);
    const bool loneControl = size == 1 && (first < 0x20 || first == 0x7f);
    if (first != 0x1b && !loneControl) check(key == bytes);
    return 0;
}
