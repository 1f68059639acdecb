// Fuzz target for key naming: any read from the keyboard gets names or an error, never a crash;
// UTF-8 bytes always get names, each UTF-8 too, and a read without Escape or control bytes is
// named character by character.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/menu/keys.hpp"
#include "platform/text/utf8.hpp"

namespace {

namespace menu = quillmoor::platform::menu;
namespace term = quillmoor::platform::term;
namespace text = quillmoor::platform::text;

void check(bool holds) {
    if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One read never holds more than the runtime's buffer, and never nothing.
    if (size == 0 || size > menu::maxKeyRead) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    term::KeyDecoder decoder;
    const auto names = menu::keyNames(decoder, bytes);
    const bool utf8 = text::validUtf8(bytes);
    check(names.ok() == utf8);
    if (!names.ok()) {
        check(!names.error().empty());
        return 0;
    }
    std::string joined;
    for (const auto& name : names.value()) {
        check(text::validUtf8(name));
        joined += name;
    }
    bool plain = true;
    for (unsigned char c : bytes) plain = plain && c >= 0x20 && c != 0x7f;
    if (plain) check(joined == bytes && names.value().size() == text::runeCount(bytes));
    return 0;
}
