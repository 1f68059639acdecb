// Naming the bytes of one read from the keyboard as one key.
#include "platform/menu/keys.hpp"

#include <array>
#include <optional>
#include <utility>

#include "platform/text/utf8.hpp"

namespace quillmoor::platform::menu {

namespace {

// Escape sequences of the keys with names, including the Alt forms that terminals send as a
// modifier parameter (1;3). ESC followed by one of the plain sequences is handled as Alt too.
constexpr std::pair<std::string_view, std::string_view> sequences[] = {
    {"\x1b[A", "up"},           {"\x1bOA", "up"},
    {"\x1b[B", "down"},         {"\x1bOB", "down"},
    {"\x1b[C", "right"},        {"\x1bOC", "right"},
    {"\x1b[D", "left"},         {"\x1bOD", "left"},
    {"\x1b[H", "home"},         {"\x1bOH", "home"},
    {"\x1b[1~", "home"},        {"\x1b[7~", "home"},
    {"\x1b[F", "end"},          {"\x1bOF", "end"},
    {"\x1b[4~", "end"},         {"\x1b[8~", "end"},
    {"\x1b[5~", "pgup"},        {"\x1b[6~", "pgdown"},
    {"\x1b[Z", "shift+tab"},    {"\x1b[3~", ""},
    {"\x1b[1;3A", "alt+up"},    {"\x1b[1;3B", "alt+down"},
    {"\x1b[1;3C", "alt+right"}, {"\x1b[1;3D", "alt+left"},
    {"\x1b[1;3H", "alt+home"},  {"\x1b[1;3F", "alt+end"},
    {"\x1b[5;3~", "alt+pgup"},  {"\x1b[6;3~", "alt+pgdown"},
};

std::string controlName(unsigned char c) {
    switch (c) {
        case 0x00:
            return "ctrl+@";
        case 0x09:
            return "tab";
        case 0x0d:
            return "enter";
        case 0x1b:
            return "esc";
        case 0x1c:
            return "ctrl+\\";
        case 0x1d:
            return "ctrl+]";
        case 0x1e:
            return "ctrl+^";
        case 0x1f:
            return "ctrl+_";
        case 0x7f:
            return "backspace";
        default:
            return std::string("ctrl+") + static_cast<char>('a' + (c - 1));
    }
}

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// The name of a listed key: a single control byte or a known sequence.
std::optional<std::string> listedKey(std::string_view bytes) {
    if (bytes.size() == 1 && isControl(static_cast<unsigned char>(bytes[0])))
        return controlName(static_cast<unsigned char>(bytes[0]));
    for (auto [seq, name] : sequences)
        if (bytes == seq) return std::string(name);
    return std::nullopt;
}

}  // namespace

sys::Result<std::string> keyName(std::string_view bytes) {
    using R = sys::Result<std::string>;
    if (!text::validUtf8(bytes)) return R::failure("input is not valid UTF-8");
    if (auto name = listedKey(bytes)) return R::success(*name);
    if (bytes.size() > 1 && bytes[0] == '\x1b') {
        std::string_view rest = bytes.substr(1);
        // A key pressed with Alt arrives with ESC in front of it.
        if (auto name = listedKey(rest)) return R::success("alt+" + *name);
        text::Rune first = text::decodeRune(rest, 0);
        return R::success("alt+" + std::string(rest.substr(0, first.size)));
    }
    return R::success(std::string(bytes));
}

}  // namespace quillmoor::platform::menu
