// Tests of the live view's key map: which key does what, with and without a box open.
#include "live/screen/keys.hpp"

#include <curses.h>
#include <gtest/gtest.h>

namespace quillmoor::live::screen {
namespace {

Key ch(int c) { return Key{false, c}; }
Key fn(int c) { return Key{true, c}; }

struct Case {
    Key key;
    ModalKind modal;
    Action action;
};

TEST(LiveKeys, EachKeyDoesWhatTheHelpSays) {
    const Case cases[] = {
        {ch('q'), ModalKind::None, Action::Quit},
        {ch(0x1b), ModalKind::None, Action::Quit},
        {ch(0x03), ModalKind::None, Action::Quit},
        {ch('\t'), ModalKind::None, Action::NextTab},
        {fn(KEY_BTAB), ModalKind::None, Action::PreviousTab},
        {ch('1'), ModalKind::None, Action::SessionsTab},
        {ch('2'), ModalKind::None, Action::DiskTab},
        {ch('3'), ModalKind::None, Action::LocksTab},
        {ch('4'), ModalKind::None, Action::ActivityTab},
        {ch('5'), ModalKind::None, Action::ReplicationTab},
        {ch('6'), ModalKind::None, Action::None},
        {ch('\r'), ModalKind::None, Action::ShowQuery},
        {ch('\n'), ModalKind::None, Action::ShowQuery},
        {fn(KEY_ENTER), ModalKind::None, Action::ShowQuery},
        {ch(' '), ModalKind::None, Action::TogglePause},
        {ch('+'), ModalKind::None, Action::Slower},
        {ch('-'), ModalKind::None, Action::Faster},
        {ch('r'), ModalKind::None, Action::SampleNow},
        {ch('c'), ModalKind::None, Action::AskCancel},
        {ch('K'), ModalKind::None, Action::AskTerminate},
        {ch('k'), ModalKind::None, Action::None},  // terminating takes the capital letter
        {ch('C'), ModalKind::None, Action::None},
        {ch('?'), ModalKind::None, Action::Help},
        {fn(KEY_UP), ModalKind::None, Action::Up},
        {fn(KEY_DOWN), ModalKind::None, Action::Down},
        {fn(KEY_PPAGE), ModalKind::None, Action::PageUp},
        {fn(KEY_NPAGE), ModalKind::None, Action::PageDown},
        {fn(KEY_HOME), ModalKind::None, Action::Home},
        {fn(KEY_END), ModalKind::None, Action::End},
        {ch(0x1a), ModalKind::None, Action::Suspend},
        {ch('y'), ModalKind::None, Action::None},
        {fn(KEY_MOUSE), ModalKind::None, Action::None},
        {fn(KEY_RESIZE), ModalKind::None, Action::None},
        // A key code equal to a character's code is still a function key.
        {fn('q'), ModalKind::None, Action::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(actionForKey(c.key, c.modal), c.action) << c.key.function << " " << c.key.code;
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
        {fn(KEY_DOWN), ModalKind::ConfirmTerminate, Action::None},
        {ch(0x03), ModalKind::ConfirmCancel, Action::Quit},
        {ch(0x1a), ModalKind::ConfirmCancel, Action::Suspend},
        {ch(0x1b), ModalKind::QueryText, Action::Back},
        {ch('\r'), ModalKind::QueryText, Action::Back},
        {ch('q'), ModalKind::Help, Action::Back},
        {ch('?'), ModalKind::Help, Action::Back},
        {ch('y'), ModalKind::Help, Action::None},
        {ch('K'), ModalKind::QueryText, Action::None},
        {ch(0x03), ModalKind::Help, Action::Quit},
        {fn(KEY_DOWN), ModalKind::QueryText, Action::Down},
        {fn(KEY_UP), ModalKind::Help, Action::Up},
        {fn(KEY_NPAGE), ModalKind::QueryText, Action::PageDown},
        {fn(KEY_PPAGE), ModalKind::QueryText, Action::PageUp},
        {fn(KEY_HOME), ModalKind::Help, Action::Home},
        {fn(KEY_END), ModalKind::QueryText, Action::End},
        {fn(KEY_BTAB), ModalKind::QueryText, Action::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(actionForKey(c.key, c.modal), c.action)
            << c.key.function << " " << c.key.code << " modal " << static_cast<int>(c.modal);
}

TEST(LiveKeys, TheFilterTakesCharactersBacksOverWholeOnesAndEnterKeepsWhileEscapeClears) {
    ViewState s;
    s.modal.kind = ModalKind::Filter;
    for (int c : {int{'a'}, int{'p'}, 0xe9, 0x1f600}) EXPECT_TRUE(editFilter(s, Key{false, c}));
    EXPECT_EQ(s.order.filter, "ap\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_TRUE(editFilter(s, Key{true, KEY_BACKSPACE}));
    EXPECT_TRUE(editFilter(s, Key{false, 0x7f}));
    EXPECT_EQ(s.order.filter, "ap");
    EXPECT_FALSE(editFilter(s, Key{true, KEY_UP}));
    EXPECT_FALSE(editFilter(s, Key{false, 0x01}));
    EXPECT_EQ(actionForKey(Key{false, 'q'}, ModalKind::Filter), Action::None);  // q is typed, not leaving
    EXPECT_EQ(actionForKey(Key{false, 0x03}, ModalKind::Filter), Action::Quit);
    EXPECT_TRUE(editFilter(s, Key{false, '\r'}));
    EXPECT_EQ(s.modal.kind, ModalKind::None);
    EXPECT_EQ(s.order.filter, "ap");
    s.modal.kind = ModalKind::Filter;
    EXPECT_TRUE(editFilter(s, Key{false, 0x1b}));
    EXPECT_EQ(s.modal.kind, ModalKind::None);
    EXPECT_EQ(s.order.filter, "");
}

}  // namespace
}  // namespace quillmoor::live::screen
