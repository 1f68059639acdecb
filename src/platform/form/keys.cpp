// The keys and mouse events a form understands, and how typed characters map onto them.
#include "platform/form/keys.hpp"

#include "platform/form/edit.hpp"

namespace quillmoor::platform::form {

namespace {

constexpr char32_t ctrl(char letter) { return static_cast<char32_t>(letter - 'a' + 1); }

}  // namespace

Key keyFromChar(char32_t c, bool alt) {
    switch (c) {
        case U'\t':
            return {KeyName::Tab};
        case U'\r':
        case U'\n':
            return {KeyName::Enter};
        case 0x1B:
            return {KeyName::Escape};
        case 0x7F:
            return {KeyName::Backspace};
        default:
            break;
    }
    if (c == ctrl('c')) return {KeyName::Interrupt};
    if (c == ctrl('h')) return {KeyName::Backspace};
    if (c == ctrl('a')) return {KeyName::Home};
    if (c == ctrl('e')) return {KeyName::End};
    if (c == ctrl('k')) return {KeyName::KillToEnd};
    if (c == ctrl('u')) return {KeyName::ClearLine};
    if (c == ctrl('w')) return {KeyName::DeleteWordBefore};
    if (!isPrintable(c)) return {KeyName::None};
    if (alt) {
        // Alt with these four letters moves instead of typing, as in line editors.
        switch (c) {
            case U'a':
                return {KeyName::Home};
            case U'b':
                return {KeyName::WordLeft};
            case U'e':
                return {KeyName::End};
            case U'f':
                return {KeyName::WordRight};
            default:
                break;
        }
    }
    return {KeyName::Rune, c};
}

bool sequenceComplete(std::string_view sequence) {
    if (sequence.size() < 2) return false;
    if (sequence[0] == 'O') return true;
    // "[[" opens the Linux console's function keys; the letter after it ends them.
    if (sequence.substr(0, 2) == "[[") return sequence.size() >= 3;
    char last = sequence.back();
    return last >= 0x40 && last <= 0x7E;
}

CollectedSequence collectSequence(std::string start, const std::function<SequenceRead()>& next) {
    CollectedSequence collected{std::move(start), std::nullopt};
    while (!sequenceComplete(collected.sequence) && collected.sequence.size() < 16) {
        SequenceRead read = next();
        if (read.kind == SequenceRead::Kind::Nothing) break;
        if (read.kind == SequenceRead::Kind::Code || read.value < 0x20 || read.value > 0x7E) {
            collected.leftover = read;
            break;
        }
        collected.sequence += static_cast<char>(read.value);
    }
    return collected;
}

Key keyFromSequence(std::string_view sequence) {
    struct Known {
        std::string_view sequence;
        KeyName name;
    };
    static constexpr Known known[] = {
        {"[A", KeyName::Up},           {"[B", KeyName::Down},         {"[C", KeyName::Right},
        {"[D", KeyName::Left},         {"OA", KeyName::Up},           {"OB", KeyName::Down},
        {"OC", KeyName::Right},        {"OD", KeyName::Left},         {"[H", KeyName::Home},
        {"OH", KeyName::Home},         {"[1~", KeyName::Home},        {"[7~", KeyName::Home},
        {"[F", KeyName::End},          {"OF", KeyName::End},          {"[4~", KeyName::End},
        {"[8~", KeyName::End},         {"[3~", KeyName::Delete},      {"[Z", KeyName::BackTab},
        {"[1;3D", KeyName::WordLeft},  {"[1;3C", KeyName::WordRight}, {"[1;9D", KeyName::WordLeft},
        {"[1;9C", KeyName::WordRight},
    };
    for (const auto& k : known)
        if (k.sequence == sequence) return {k.name};
    return {KeyName::None};
}

}  // namespace quillmoor::platform::form
