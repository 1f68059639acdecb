// Turning decoded keys into the live view's actions.
#include "live/screen/keys.hpp"

#include "platform/text/utf8.hpp"

namespace quillmoor::live::screen {

namespace {

using platform::term::KeyCode;
using platform::term::KeyEvent;

constexpr char32_t kCtrlC = 0x03;
constexpr char32_t kCtrlZ = 0x1a;
constexpr char32_t kEscape = 0x1b;
constexpr std::size_t kMaxFilterBytes = 200;  // long enough to find anything

bool isChar(const KeyEvent& key, char32_t c) { return key.code == KeyCode::Char && key.rune == c; }

bool isEnter(const KeyEvent& key) { return isChar(key, '\r') || isChar(key, '\n'); }

bool isBackspace(const KeyEvent& key) { return isChar(key, 0x7f) || isChar(key, 0x08); }

// A plain key: no modifier held, and a key rather than a paste, a mouse report or ignored bytes.
bool isPlainKey(const KeyEvent& key) {
    return key.kind == KeyEvent::Kind::Key && !key.alt && !key.ctrl && !key.shift;
}

// Keys that mean the same in every box: leaving the program, and handing the terminal back.
Action everywhere(const KeyEvent& key) {
    if (isChar(key, kCtrlC)) return Action::Quit;
    if (isChar(key, kCtrlZ)) return Action::Suspend;
    return Action::None;
}

// The keys that move: the selection in the panels, the text in a box.
Action movement(const KeyEvent& key) {
    switch (key.code) {
        case KeyCode::Up:
            return Action::Up;
        case KeyCode::Down:
            return Action::Down;
        case KeyCode::PageUp:
            return Action::PageUp;
        case KeyCode::PageDown:
            return Action::PageDown;
        case KeyCode::Home:
            return Action::Home;
        case KeyCode::End:
            return Action::End;
        default:
            return Action::None;
    }
}

// Escape closes what is open and nothing more: on the panels it does nothing, so that one
// press too many after closing a box does not leave the view (and lose what it has gathered).
Action onPanels(const KeyEvent& key) {
    if (key.code == KeyCode::BackTab) return Action::PreviousTab;
    if (key.code != KeyCode::Char) return movement(key);
    switch (key.rune) {
        case 'q':
            return Action::Quit;
        case '\t':
            return Action::NextTab;
        case '0':
            return Action::ServersTab;
        case 'R':
            return Action::Record;
        case '1':
            return Action::SessionsTab;
        case '2':
            return Action::DiskTab;
        case '3':
            return Action::LocksTab;
        case '4':
            return Action::ActivityTab;
        case '5':
            return Action::ReplicationTab;
        case '\r':
        case '\n':
            return Action::ShowQuery;
        case ' ':
            return Action::ToggleMark;
        case 'u':
            return Action::ClearMarks;
        case 'p':
            return Action::TogglePause;
        case '+':
            return Action::Slower;
        case '-':
            return Action::Faster;
        case 'r':
            return Action::SampleNow;
        case 'c':
            return Action::AskCancel;
        case 'K':
            return Action::AskTerminate;
        case 'o':
            return Action::NextSort;
        case 'O':
            return Action::ReverseSort;
        case '/':
            return Action::EditFilter;
        case 'm':
            return Action::NextMinimum;
        case 'a':
            return Action::ToggleProcesses;
        case '?':
            return Action::Help;
        default:
            return Action::None;
    }
}

void addToFilter(std::string& filter, char32_t c) {
    if (c < 0x20 || c == 0x7f || filter.size() >= kMaxFilterBytes) return;
    platform::text::appendUtf8(filter, c);
}

}  // namespace

Action actionForKey(const KeyEvent& key, ModalKind modal, bool alone) {
    if (!isPlainKey(key)) return Action::None;
    if (Action a = everywhere(key); a != Action::None) return a;
    switch (modal) {
        case ModalKind::None:
            return onPanels(key);
        case ModalKind::Help:
        case ModalKind::QueryText:
            if (isEnter(key) || isChar(key, kEscape) || isChar(key, 'q') || isChar(key, '?'))
                return Action::Back;
            return key.code == KeyCode::Char ? Action::None : movement(key);
        case ModalKind::Filter:
            return Action::None;  // typed into the filter instead
        case ModalKind::ConfirmCancel:
        case ModalKind::ConfirmTerminate:
            if (isChar(key, 'y') || isChar(key, 'Y')) return alone ? Action::Yes : Action::None;
            // Saying no is always safe, whatever came with it.
            if (isChar(key, 'n') || isChar(key, 'N') || isChar(key, kEscape) || isChar(key, 'q'))
                return Action::No;
            return Action::None;
    }
    return Action::None;
}

bool editFilter(ViewState& state, const KeyEvent& key) {
    std::string& filter = state.order.filter;
    if (key.kind == KeyEvent::Kind::Paste) {
        for (char32_t c : platform::text::decodeUtf8(key.text)) addToFilter(filter, c);
        return true;
    }
    if (!isPlainKey(key) || key.code != KeyCode::Char) return false;
    if (isEnter(key)) {
        state.modal = Modal{};
        return true;
    }
    if (isChar(key, kEscape)) {
        filter.clear();
        state.modal = Modal{};
        return true;
    }
    if (isBackspace(key)) {
        // Back over one whole character: its continuation bytes, then its lead byte.
        while (!filter.empty() && (static_cast<unsigned char>(filter.back()) & 0xc0) == 0x80)
            filter.pop_back();
        if (!filter.empty()) filter.pop_back();
        return true;
    }
    if (key.rune < 0x20) return false;
    addToFilter(filter, key.rune);
    return true;
}

}  // namespace quillmoor::live::screen
