// Turning the keys the terminal library reports into the live view's actions.
#include "live/screen/keys.hpp"

#include <curses.h>

#include "platform/text/utf8.hpp"

namespace quillmoor::live::screen {

namespace {

constexpr int kCtrlC = 0x03;
constexpr int kCtrlZ = 0x1a;
constexpr int kEscape = 0x1b;

bool isEnter(Key key) {
    return key.function ? key.code == KEY_ENTER : (key.code == '\r' || key.code == '\n');
}

// Keys that mean the same in every box: leaving the program, and handing the terminal back.
Action everywhere(Key key) {
    if (key.function) return Action::None;
    if (key.code == kCtrlC) return Action::Quit;
    if (key.code == kCtrlZ) return Action::Suspend;
    return Action::None;
}

// The keys that move: the selection in the panels, the text in a box.
Action movement(Key key) {
    if (!key.function) return Action::None;
    switch (key.code) {
        case KEY_UP:
            return Action::Up;
        case KEY_DOWN:
            return Action::Down;
        case KEY_PPAGE:
            return Action::PageUp;
        case KEY_NPAGE:
            return Action::PageDown;
        case KEY_HOME:
            return Action::Home;
        case KEY_END:
            return Action::End;
        default:
            return Action::None;
    }
}

Action onPanels(Key key) {
    if (key.function) {
        switch (key.code) {
            case KEY_BTAB:
                return Action::PreviousTab;
            case KEY_ENTER:
                return Action::ShowQuery;
            default:
                return movement(key);
        }
    }
    switch (key.code) {
        case 'q':
        case kEscape:
            return Action::Quit;
        case '\t':
            return Action::NextTab;
        case '0':
            return Action::ServersTab;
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
        case '?':
            return Action::Help;
        default:
            return Action::None;
    }
}

}  // namespace

Action actionForKey(Key key, ModalKind modal) {
    if (Action a = everywhere(key); a != Action::None) return a;
    switch (modal) {
        case ModalKind::None:
            return onPanels(key);
        case ModalKind::Help:
        case ModalKind::QueryText:
            if (isEnter(key)) return Action::Back;
            if (key.function) return movement(key);
            if (!key.function && (key.code == kEscape || key.code == 'q' || key.code == '?'))
                return Action::Back;
            return Action::None;
        case ModalKind::Filter:
            return Action::None;  // typed into the filter instead
        case ModalKind::ConfirmCancel:
        case ModalKind::ConfirmTerminate:
            if (key.function) return Action::None;
            if (key.code == 'y' || key.code == 'Y') return Action::Yes;
            if (key.code == 'n' || key.code == 'N' || key.code == kEscape || key.code == 'q')
                return Action::No;
            return Action::None;
    }
    return Action::None;
}

bool editFilter(ViewState& state, Key key) {
    std::string& filter = state.order.filter;
    if (isEnter(key)) {
        state.modal = Modal{};
        return true;
    }
    if (!key.function && key.code == kEscape) {
        filter.clear();
        state.modal = Modal{};
        return true;
    }
    if ((key.function && key.code == KEY_BACKSPACE) ||
        (!key.function && (key.code == 0x7f || key.code == 0x08))) {
        // Back over one whole character: its continuation bytes, then its lead byte.
        while (!filter.empty() && (static_cast<unsigned char>(filter.back()) & 0xc0) == 0x80)
            filter.pop_back();
        if (!filter.empty()) filter.pop_back();
        return true;
    }
    if (key.function || key.code < 0x20 || key.code == 0x7f || key.code > 0x10ffff) return false;
    if (filter.size() >= 200) return true;  // long enough to find anything
    platform::text::appendUtf8(filter, static_cast<char32_t>(key.code));
    return true;
}

}  // namespace quillmoor::live::screen
