// Turning the bytes a terminal sends into keys, pastes and mouse reports, one read at a time.
#include "platform/term/key_decoder.hpp"

#include <algorithm>
#include <utility>

namespace quillmoor::platform::term {

namespace {

constexpr unsigned char kEscape = 0x1b;
constexpr std::string_view kPasteEnd = "\x1b[201~";
// Longer than any key or mouse report a terminal sends; what runs past it is not a sequence.
constexpr std::size_t kMaxSequence = 32;

// What one step of decoding found at the front of the waiting bytes.
struct Step {
    std::size_t used = 0;
    bool incomplete = false;  // more bytes may still complete it: wait
    bool pasteStart = false;
    bool overlong = false;  // a sequence too long to be a key: skip the rest of it
    KeyEvent event;
};

Step waitForMore() {
    Step s;
    s.incomplete = true;
    return s;
}

Step ignored(std::string_view bytes, std::size_t used) {
    Step s;
    s.used = used;
    s.event.kind = KeyEvent::Kind::Ignored;
    s.event.text = std::string(bytes.substr(0, used));
    return s;
}

Step key(KeyEvent event, std::size_t used) {
    Step s;
    s.used = used;
    s.event = std::move(event);
    return s;
}

// The length of the UTF-8 sequence a lead byte opens; 0 for bytes that cannot open one.
std::size_t utf8Length(unsigned char lead) {
    if (lead >= 0xc2 && lead <= 0xdf) return 2;
    if (lead >= 0xe0 && lead <= 0xef) return 3;
    if (lead >= 0xf0 && lead <= 0xf4) return 4;
    return 0;
}

// Whether `b` may follow `lead` as the byte at `index` (1 for the one right after the lead):
// the ranges that keep out overlong forms, surrogates and values above U+10FFFF.
bool continues(unsigned char lead, std::size_t index, unsigned char b) {
    unsigned char low = 0x80, high = 0xbf;
    if (index == 1) {
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    }
    return b >= low && b <= high;
}

// A character starting at `start` (1 when an Escape stands in front of it, meaning Alt).
Step utf8Char(std::string_view s, std::size_t start, bool atEnd) {
    const auto lead = static_cast<unsigned char>(s[start]);
    const std::size_t length = utf8Length(lead);
    if (length == 0) return ignored(s, start + 1);
    std::size_t valid = 1;
    while (valid < length && start + valid < s.size() &&
           continues(lead, valid, static_cast<unsigned char>(s[start + valid])))
        ++valid;
    if (valid < length) {
        // Cut by the end of the read: the rest may follow. Otherwise the bytes so far name
        // nothing (a Latin-1 or 8-bit Meta byte) and what broke them off is decoded afresh.
        if (start + valid == s.size() && !atEnd) return waitForMore();
        return ignored(s, start + valid);
    }
    char32_t c = lead & (0x7f >> length);
    for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(s[start + i]) & 0x3f);
    return key(KeyEvent::character(c, start > 0), start + length);
}

// Modifier parameter m of xterm's sequences: 1 + (1 shift, 2 alt, 4 ctrl, 8 meta).
void applyModifiers(KeyEvent& e, int m) {
    if (m < 2 || m > 16) return;
    const int bits = m - 1;
    e.shift = (bits & 1) != 0;
    e.alt = (bits & 2) != 0 || (bits & 8) != 0;
    e.ctrl = (bits & 4) != 0;
}

// Parameters of a control sequence: numbers separated by ';' (none when there are no
// parameters); nothing when a byte other than a digit or ';' is among them.
std::optional<std::vector<int>> numbers(std::string_view params) {
    std::vector<int> out{0};
    bool any = false;
    for (char c : params) {
        if (c == ';') {
            out.push_back(0);
        } else if (c >= '0' && c <= '9') {
            if (out.back() > 100000) return std::nullopt;
            out.back() = out.back() * 10 + (c - '0');
            any = true;
        } else {
            return std::nullopt;
        }
    }
    if (!any && params.empty()) out.clear();
    return out;
}

std::optional<KeyCode> tildeKey(int n) {
    switch (n) {
        case 1:
        case 7:
            return KeyCode::Home;
        case 2:
            return KeyCode::Insert;
        case 3:
            return KeyCode::Delete;
        case 4:
        case 8:
            return KeyCode::End;
        case 5:
            return KeyCode::PageUp;
        case 6:
            return KeyCode::PageDown;
        case 11:
            return KeyCode::F1;
        case 12:
            return KeyCode::F2;
        case 13:
            return KeyCode::F3;
        case 14:
            return KeyCode::F4;
        case 15:
            return KeyCode::F5;
        case 17:
            return KeyCode::F6;
        case 18:
            return KeyCode::F7;
        case 19:
            return KeyCode::F8;
        case 20:
            return KeyCode::F9;
        case 21:
            return KeyCode::F10;
        case 23:
            return KeyCode::F11;
        case 24:
            return KeyCode::F12;
        default:
            return std::nullopt;
    }
}

// Final letters shared by CSI and SS3: the cursor keys, Home, End and F1 to F4.
std::optional<KeyCode> letterKey(char final) {
    switch (final) {
        case 'A':
            return KeyCode::Up;
        case 'B':
            return KeyCode::Down;
        case 'C':
            return KeyCode::Right;
        case 'D':
            return KeyCode::Left;
        case 'H':
            return KeyCode::Home;
        case 'F':
            return KeyCode::End;
        case 'P':
            return KeyCode::F1;
        case 'Q':
            return KeyCode::F2;
        case 'R':
            return KeyCode::F3;
        case 'S':
            return KeyCode::F4;
        default:
            return std::nullopt;
    }
}

// ESC O and one byte: the cursor keys in application mode, and the keypad's own keys, which
// stand for the characters printed on them.
Step ss3(std::string_view s, bool atEnd) {
    if (s.size() < 3) return atEnd ? key(KeyEvent::character('O', true), 2) : waitForMore();
    const char final = s[2];
    if (final < 0x40 || final > 0x7e) return key(KeyEvent::character('O', true), 2);
    if (auto code = letterKey(final)) return key(KeyEvent::named(*code), 3);
    static constexpr std::string_view keypad = "*+,-./0123456789";  // ESC O j to ESC O y
    if (final >= 'j' && final <= 'y') return key(KeyEvent::character(keypad[final - 'j']), 3);
    if (final == 'M') return key(KeyEvent::character('\r'), 3);
    if (final == 'X') return key(KeyEvent::character('='), 3);
    return ignored(s, 3);
}

// The older mouse report: "ESC [ M" and three bytes, the button plus 32 and the column and row
// plus 33 each.
Step x10Mouse(std::string_view s, bool atEnd) {
    if (s.size() < 6) return atEnd ? ignored(s, s.size()) : waitForMore();
    const int b = static_cast<unsigned char>(s[3]) - 32;
    const int x = static_cast<unsigned char>(s[4]) - 33;
    const int y = static_cast<unsigned char>(s[5]) - 33;
    if (b < 0 || x < 0 || y < 0) return ignored(s, 6);
    Step step;
    step.used = 6;
    step.event.kind = KeyEvent::Kind::Mouse;
    // This form cannot say which button went up.
    step.event.mouse =
        MouseReport{(b & 3) == 3 ? 0 : (b & 3) + ((b & 64) ? 3 : 0), (b & 3) != 3, (b & 32) != 0, x, y};
    return step;
}

// The SGR mouse report: "ESC [ <" button ; column ; row, then M for a press or m for a release.
Step sgrMouse(std::string_view s, std::string_view params, char final, std::size_t used) {
    auto n = numbers(params.substr(1));
    if (!n || n->size() != 3 || (*n)[1] < 1 || (*n)[2] < 1) return ignored(s, used);
    const int b = (*n)[0];
    Step step;
    step.used = used;
    step.event.kind = KeyEvent::Kind::Mouse;
    step.event.mouse =
        MouseReport{(b & 3) + ((b & 64) ? 3 : 0), final == 'M', (b & 32) != 0, (*n)[1] - 1, (*n)[2] - 1};
    return step;
}

// ESC [ parameters, intermediates and a final byte.
Step csi(std::string_view s, bool atEnd) {
    if (s.size() < 3) return atEnd ? ignored(s, s.size()) : waitForMore();
    if (s[2] == 'M') return x10Mouse(s, atEnd);
    if (s[2] == '[') {
        // The Linux console's F1 to F5: ESC [ [ and a letter.
        if (s.size() < 4) return atEnd ? ignored(s, 3) : waitForMore();
        const char letter = s[3];
        if (letter >= 'A' && letter <= 'E')
            return key(KeyEvent::named(static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (letter - 'A'))),
                       4);
        return letter >= 0x40 && letter <= 0x7e ? ignored(s, 4) : ignored(s, 3);
    }
    std::size_t i = 2;
    while (i < s.size() && i < kMaxSequence && s[i] >= 0x30 && s[i] <= 0x3f) ++i;
    const std::size_t paramsEnd = i;
    while (i < s.size() && i < kMaxSequence && s[i] >= 0x20 && s[i] <= 0x2f) ++i;
    if (i == kMaxSequence) {
        // The rest of it, up to its final byte, is dropped as it comes.
        Step step = ignored(s, i);
        step.overlong = true;
        return step;
    }
    if (i == s.size()) return atEnd ? ignored(s, i) : waitForMore();
    const char final = s[i];
    // A byte that cannot stand in a sequence breaks it off, and is decoded afresh.
    if (final < 0x40 || final > 0x7e) return ignored(s, i);
    const std::size_t used = i + 1;
    const std::string_view params = s.substr(2, paramsEnd - 2);
    if (paramsEnd != i) return ignored(s, used);  // intermediates: nothing a key sends
    if (!params.empty() && params[0] == '<' && (final == 'M' || final == 'm'))
        return sgrMouse(s, params, final, used);
    const auto n = numbers(params);
    if (!n) return ignored(s, used);
    if (final == '~') {
        if (n->empty()) return ignored(s, used);
        if ((*n)[0] == 200 && n->size() == 1) {
            Step step;
            step.used = used;
            step.pasteStart = true;
            return step;
        }
        auto code = tildeKey((*n)[0]);
        if (!code || n->size() > 2) return ignored(s, used);
        KeyEvent e = KeyEvent::named(*code);
        if (n->size() == 2) applyModifiers(e, (*n)[1]);
        return key(std::move(e), used);
    }
    if (final == 'Z' && n->empty()) return key(KeyEvent::named(KeyCode::BackTab), used);
    auto code = letterKey(final);
    // Plain, or "1;m" with a modifier.
    if (!code || !(n->empty() || (n->size() == 2 && (*n)[0] == 1))) return ignored(s, used);
    KeyEvent e = KeyEvent::named(*code);
    if (!n->empty()) applyModifiers(e, (*n)[1]);
    return key(std::move(e), used);
}

Step escape(std::string_view s, bool atEnd, bool nested);

// Escape and the key after it: that key with Alt held.
Step altKey(std::string_view s, bool atEnd) {
    Step inner = escape(s.substr(1), atEnd, true);
    if (inner.incomplete) return inner;
    if (inner.pasteStart || inner.event.kind == KeyEvent::Kind::Mouse)
        return key(KeyEvent::character(kEscape), 1);  // an Escape of its own, then the rest
    if (inner.event.kind == KeyEvent::Kind::Ignored) return ignored(s, inner.used + 1);
    inner.event.alt = true;
    inner.used += 1;
    return inner;
}

// What starts with an Escape. `nested`: this Escape follows another one, which makes it Alt;
// a third in a row is not a key of its own.
Step escape(std::string_view s, bool atEnd, bool nested) {
    if (s.size() == 1) return atEnd ? key(KeyEvent::character(kEscape), 1) : waitForMore();
    const auto next = static_cast<unsigned char>(s[1]);
    if (next == '[') return csi(s, atEnd);
    if (next == 'O') return ss3(s, atEnd);
    if (next == kEscape) return nested ? key(KeyEvent::character(kEscape), 1) : altKey(s, atEnd);
    if (next < 0x80) return key(KeyEvent::character(next, true), 2);
    return utf8Char(s, 1, atEnd);
}

Step step(std::string_view s, bool atEnd) {
    const auto first = static_cast<unsigned char>(s[0]);
    if (first == kEscape) return escape(s, atEnd, false);
    if (first < 0x80) return key(KeyEvent::character(first), 1);
    return utf8Char(s, 0, atEnd);
}

}  // namespace

KeyEvent KeyEvent::character(char32_t c, bool alt) {
    KeyEvent e;
    e.rune = c;
    e.alt = alt;
    return e;
}

KeyEvent KeyEvent::named(KeyCode code) {
    KeyEvent e;
    e.code = code;
    return e;
}

KeyDecoder::KeyDecoder(std::chrono::milliseconds escapeWait) : escapeWait_(escapeWait) {}

std::vector<KeyEvent> KeyDecoder::feed(std::string_view bytes, Clock::time_point now) {
    std::vector<KeyEvent> out;
    pending_.append(bytes);
    lastRead_ = now;
    decode(out, false);
    return out;
}

std::vector<KeyEvent> KeyDecoder::timePassed(Clock::time_point now) {
    const auto due = deadline();
    if (!due || now < *due) return {};
    return flush();
}

std::vector<KeyEvent> KeyDecoder::flush() {
    std::vector<KeyEvent> out;
    decode(out, true);
    return out;
}

std::optional<KeyDecoder::Clock::time_point> KeyDecoder::deadline() const {
    if (inPaste_ || pending_.empty()) return std::nullopt;
    return lastRead_ + escapeWait_;
}

int KeyDecoder::pollTimeout(Clock::time_point tick, Clock::time_point now) const {
    const auto until = std::min(tick, deadline().value_or(tick));
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
    return static_cast<int>(std::max<long long>(wait, 0)) + 1;
}

void KeyDecoder::decode(std::vector<KeyEvent>& out, bool atEnd) {
    std::size_t pos = 0;
    while (true) {
        if (inPaste_) {
            pending_.erase(0, pos);
            pos = 0;
            pasteBytes(out);
            if (inPaste_) return;
            continue;
        }
        if (skipping_) {
            while (pos < pending_.size() && pending_[pos] >= 0x20 && pending_[pos] <= 0x3f) ++pos;
            if (pos == pending_.size()) break;
            if (pending_[pos] >= 0x40 && pending_[pos] <= 0x7e) ++pos;
            skipping_ = false;
        }
        if (pos >= pending_.size()) break;
        Step s = step(std::string_view(pending_).substr(pos), atEnd);
        if (s.incomplete) break;
        pos += s.used;
        skipping_ = s.overlong;
        if (s.pasteStart)
            inPaste_ = true;
        else
            out.push_back(std::move(s.event));
    }
    pending_.erase(0, pos);
}

// Takes what the waiting bytes hold of the open paste, up to and including its closing bracket;
// a part of the bracket at their end waits for the rest of it.
void KeyDecoder::pasteBytes(std::vector<KeyEvent>& out) {
    const std::size_t end = pending_.find(kPasteEnd);
    std::size_t take = end;
    if (end == std::string::npos) {
        take = pending_.size();
        for (std::size_t keep = std::min(pending_.size(), kPasteEnd.size() - 1); keep > 0; --keep)
            if (std::string_view(pending_).substr(pending_.size() - keep) == kPasteEnd.substr(0, keep)) {
                take = pending_.size() - keep;
                break;
            }
    }
    const std::size_t room = maxPasteBytes - std::min(maxPasteBytes, paste_.size());
    paste_.append(pending_, 0, std::min(room, take));
    if (end == std::string::npos) {
        pending_.erase(0, take);
        return;
    }
    KeyEvent e;
    e.kind = KeyEvent::Kind::Paste;
    e.text = std::exchange(paste_, {});
    out.push_back(std::move(e));
    pending_.erase(0, end + kPasteEnd.size());
    inPaste_ = false;
}

}  // namespace quillmoor::platform::term
