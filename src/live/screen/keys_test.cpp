// Tests of the live view's key map: which key does what, with and without a box open.
#include "live/screen/keys.hpp"

#include <gtest/gtest.h>

namespace quillmoor::live::screen {
namespace {

using platform::term::KeyCode;
using platform::term::KeyEvent;

KeyEvent ch(char32_t c) { return KeyEvent::character(c); }
KeyEvent fn(KeyCode code) { return KeyEvent::named(code); }
KeyEvent alt(KeyEvent e) {
    e.alt = true;
    return e;
}
KeyEvent ctrl(KeyEvent e) {
    e.ctrl = true;
    return e;
}
KeyEvent of(KeyEvent::Kind kind, std::string text) {
    KeyEvent e;
    e.kind = kind;
    e.text = std::move(text);
    return e;
}

struct Case {
    KeyEvent key;
    ModalKind modal;
    Action action;
};

TEST(LiveKeys, EachKeyDoesWhatTheHelpSays) {
    const Case cases[] = {
        {ch('q'), ModalKind::None, Action::Quit},
        {ch(0x03), ModalKind::None, Action::Quit},
        {ch(0x1b), ModalKind::None, Action::None},  // Escape only closes what is open
        {ch('\t'), ModalKind::None, Action::NextTab},
        {fn(KeyCode::BackTab), ModalKind::None, Action::PreviousTab},
        {ch('1'), ModalKind::None, Action::SessionsTab},
        {ch('2'), ModalKind::None, Action::DiskTab},
        {ch('3'), ModalKind::None, Action::None},  // the unnamed tab cannot be chosen
        {ch('\r'), ModalKind::None, Action::ShowQuery},
        {ch('\n'), ModalKind::None, Action::ShowQuery},
        {ch(' '), ModalKind::None, Action::TogglePause},
        {ch('+'), ModalKind::None, Action::Slower},
        {ch('-'), ModalKind::None, Action::Faster},
        {ch('r'), ModalKind::None, Action::SampleNow},
        {ch('c'), ModalKind::None, Action::AskCancel},
        {ch('K'), ModalKind::None, Action::AskTerminate},
        {ch('k'), ModalKind::None, Action::None},  // terminating takes the capital letter
        {ch('C'), ModalKind::None, Action::None},
        {ch('?'), ModalKind::None, Action::Help},
        {fn(KeyCode::Up), ModalKind::None, Action::Up},
        {fn(KeyCode::Down), ModalKind::None, Action::Down},
        {fn(KeyCode::PageUp), ModalKind::None, Action::PageUp},
        {fn(KeyCode::PageDown), ModalKind::None, Action::PageDown},
        {fn(KeyCode::Home), ModalKind::None, Action::Home},
        {fn(KeyCode::End), ModalKind::None, Action::End},
        {fn(KeyCode::Delete), ModalKind::None, Action::None},
        {ch(0x1a), ModalKind::None, Action::Suspend},
        {ch('y'), ModalKind::None, Action::None},
        // With a modifier a key is another key; what is not a key does nothing.
        {alt(ch('q')), ModalKind::None, Action::None},
        {alt(ch(0x1b)), ModalKind::None, Action::None},
        {ctrl(fn(KeyCode::Up)), ModalKind::None, Action::None},
        {of(KeyEvent::Kind::Paste, "q"), ModalKind::None, Action::None},
        {of(KeyEvent::Kind::Ignored, "\xff"), ModalKind::None, Action::None},
        {of(KeyEvent::Kind::Mouse, ""), ModalKind::None, Action::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(actionForKey(c.key, c.modal, true), c.action)
            << static_cast<int>(c.key.code) << " " << static_cast<unsigned>(c.key.rune);
}

TEST(LiveKeys, InABoxOnlyItsOwnKeysCountAndCtrlCStillLeaves) {
    const Case cases[] = {
        {ch('y'), ModalKind::ConfirmCancel, Action::Yes},
        {ch('Y'), ModalKind::ConfirmTerminate, Action::Yes},
        {ch('n'), ModalKind::ConfirmCancel, Action::No},
        {ch(0x1b), ModalKind::ConfirmTerminate, Action::No},
        {ch('q'), ModalKind::ConfirmCancel, Action::No},
        {ch('c'), ModalKind::ConfirmCancel, Action::None},
        {ch('\r'), ModalKind::ConfirmCancel, Action::None},  // Enter is no answer
        {alt(ch('y')), ModalKind::ConfirmCancel, Action::None},
        {of(KeyEvent::Kind::Paste, "y"), ModalKind::ConfirmTerminate, Action::None},
        {fn(KeyCode::Down), ModalKind::ConfirmTerminate, Action::None},
        {ch(0x03), ModalKind::ConfirmCancel, Action::Quit},
        {ch(0x1a), ModalKind::ConfirmCancel, Action::Suspend},
        {ch(0x1b), ModalKind::QueryText, Action::Back},
        {ch(0x1b), ModalKind::Help, Action::Back},
        {ch('\r'), ModalKind::QueryText, Action::Back},
        {ch('q'), ModalKind::Help, Action::Back},
        {ch('?'), ModalKind::Help, Action::Back},
        {ch('y'), ModalKind::Help, Action::None},
        {ch('K'), ModalKind::QueryText, Action::None},
        {ch(0x03), ModalKind::Help, Action::Quit},
        {fn(KeyCode::Down), ModalKind::QueryText, Action::Down},
        {fn(KeyCode::Up), ModalKind::Help, Action::Up},
        {fn(KeyCode::PageDown), ModalKind::QueryText, Action::PageDown},
        {fn(KeyCode::PageUp), ModalKind::QueryText, Action::PageUp},
        {fn(KeyCode::Home), ModalKind::Help, Action::Home},
        {fn(KeyCode::End), ModalKind::QueryText, Action::End},
        {fn(KeyCode::BackTab), ModalKind::QueryText, Action::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(actionForKey(c.key, c.modal, true), c.action)
            << static_cast<int>(c.key.code) << " " << static_cast<unsigned>(c.key.rune) << " modal "
            << static_cast<int>(c.modal);
}

TEST(LiveKeys, OnlyAKeyReadByItselfSaysYes) {
    for (ModalKind modal : {ModalKind::ConfirmCancel, ModalKind::ConfirmTerminate}) {
        EXPECT_EQ(actionForKey(ch('y'), modal, false), Action::None);
        EXPECT_EQ(actionForKey(ch('Y'), modal, false), Action::None);
        EXPECT_EQ(actionForKey(ch('n'), modal, false), Action::No);
        EXPECT_EQ(actionForKey(ch(0x1b), modal, false), Action::No);
    }
    // Outside a question a key in a burst is a key like any other.
    EXPECT_EQ(actionForKey(ch('K'), ModalKind::None, false), Action::AskTerminate);
    EXPECT_EQ(actionForKey(fn(KeyCode::Down), ModalKind::None, false), Action::Down);
}

}  // namespace
}  // namespace quillmoor::live::screen
