// Naming the keys of each read from the keyboard.
#include "platform/menu/keys.hpp"

#include "platform/text/utf8.hpp"

namespace quillmoor::platform::menu {

namespace {

// Expects a character below 0x20 or 0x7f. The default case is left with 0x01 to 0x1a, which map
// onto the alphabet: 0x03 gives 'a' + 2, "ctrl+c". Tab and enter are named first, since they would
// otherwise come out as "ctrl+i" and "ctrl+m".
std::string controlName(char32_t c) {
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

std::string codeName(term::KeyCode code) {
    using term::KeyCode;
    switch (code) {
        case KeyCode::Char:
            break;
        case KeyCode::Up:
            return "up";
        case KeyCode::Down:
            return "down";
        case KeyCode::Right:
            return "right";
        case KeyCode::Left:
            return "left";
        case KeyCode::Home:
            return "home";
        case KeyCode::End:
            return "end";
        case KeyCode::PageUp:
            return "pgup";
        case KeyCode::PageDown:
            return "pgdown";
        case KeyCode::Insert:
            return "insert";
        case KeyCode::Delete:
            return "";
        case KeyCode::BackTab:
            return "shift+tab";
        default:
            break;
    }
    // Function keys are numbered by their distance from F1, so their codes must stay consecutive
    // in KeyCode.
    return "f" + std::to_string(static_cast<int>(code) - static_cast<int>(KeyCode::F1) + 1);
}

}  // namespace

std::optional<std::string> keyName(const term::KeyEvent& event) {
    if (event.kind != term::KeyEvent::Kind::Key) return std::nullopt;
    std::string name = event.alt ? "alt+" : "";
    if (event.code == term::KeyCode::Char) {
        // Control characters are told by the rune alone; the ctrl and shift flags are read only
        // for the other key codes. Alt with 0x03 becomes "alt+ctrl+c".
        if (event.rune < 0x20 || event.rune == 0x7f) return name + controlName(event.rune);
        text::appendUtf8(name, event.rune);
        return name;
    }
    if (event.ctrl) name += "ctrl+";
    if (event.shift) name += "shift+";
    return name + codeName(event.code);
}

sys::Result<std::vector<std::string>> keyNames(term::KeyDecoder& decoder, std::string_view read) {
    using R = sys::Result<std::vector<std::string>>;
    // The check comes before feed, so a refused read leaves the decoder as it was. A character cut
    // off at the end of the read is refused too.
    if (!text::validUtf8(read)) return R::failure("input is not valid UTF-8");
    std::vector<term::KeyEvent> events = decoder.feed(read, term::KeyDecoder::Clock::now());
    // Flushing settles what feed still holds back, such as a final ESC, and its events go last to
    // keep the order typed.
    for (auto& e : decoder.flush()) events.push_back(std::move(e));
    std::vector<std::string> names;
    // The test is whether there is a name, not whether it is empty, so Delete still adds its "".
    for (const auto& e : events)
        if (auto name = keyName(e)) names.push_back(std::move(*name));
    return R::success(std::move(names));
}

}  // namespace quillmoor::platform::menu
