// Tests of the live view's key map: which key does what, with and without a box open.
#include "live/screen/keys.hpp"

#include <gtest/gtest.h>

namespace quillmoor::live::screen {
namespace {

using platform::term::KeyCode;
using platform::term::KeyEvent;

// Control keys go through this helper too, as their control codes: 0x03 for Ctrl-C, 0x1b for
// Escape, '\t' for Tab. The key map therefore has to tell them by rune, while arrows, paging keys
// and BackTab come through fn() and are told by KeyCode.
KeyEvent ch(char32_t c) { return KeyEvent::character(c); }
KeyEvent fn(KeyCode code) { return KeyEvent::named(code); }
// The event is taken by value, so the result is a changed copy and alt() can wrap whatever ch() or
// fn() returns.
KeyEvent alt(KeyEvent e) {
    e.alt = true;
    return e;
}
// Sets the modifier flag, which is not the same as a control character: Ctrl-C is written here as
// ch(0x03) with the flag unset, while Ctrl with an arrow is ctrl(fn(KeyCode::Up)).
KeyEvent ctrl(KeyEvent e) {
    e.ctrl = true;
    return e;
}
// Makes events that are not single keys. Only kind and text are set and the rest keeps its
// defaults, so a Paste holding "q" shows that the map goes by the kind and does not read the text
// as a key.
KeyEvent of(KeyEvent::Kind kind, std::string text) {
    KeyEvent e;
    e.kind = kind;
    e.text = std::move(text);
    return e;
}

// One row of the tables below. It has no field for `alone`: both tables pass true, and the false
// case has its own test, OnlyAKeyReadByItselfSaysYes.
struct Case {
    KeyEvent key;
    ModalKind modal;
    Action action;
};

// Letter case is part of the map, and the rows pin both forms where a mix-up would matter: 'K'
// asks to terminate while 'k' does nothing, 'c' asks to cancel while 'C' does nothing, and 'o' and
// 'O' are two different sort actions. The single Help row checks that a panel key goes dead once a
// box is open.
TEST(LiveKeys, EachKeyDoesWhatTheHelpSays) {
    const Case cases[] = {
        {ch('q'), ModalKind::None, Action::Quit},
        {ch(0x03), ModalKind::None, Action::Quit},
        {ch(0x1b), ModalKind::None, Action::None},  // Escape only closes what is open
        {ch('\t'), ModalKind::None, Action::NextTab},
        {fn(KeyCode::BackTab), ModalKind::None, Action::PreviousTab},
        {ch('1'), ModalKind::None, Action::SessionsTab},
        {ch('2'), ModalKind::None, Action::DiskTab},
        {ch('3'), ModalKind::None, Action::LocksTab},
        {ch('4'), ModalKind::None, Action::ActivityTab},
        {ch('5'), ModalKind::None, Action::ReplicationTab},
        {ch('6'), ModalKind::None, Action::None},
        {ch('\r'), ModalKind::None, Action::ShowQuery},
        {ch('\n'), ModalKind::None, Action::ShowQuery},
        {ch(' '), ModalKind::None, Action::ToggleMark},
        {ch('u'), ModalKind::None, Action::ClearMarks},
        {ch('p'), ModalKind::None, Action::TogglePause},
        {ch('P'), ModalKind::None, Action::None},
        {ch('+'), ModalKind::None, Action::Slower},
        {ch('-'), ModalKind::None, Action::Faster},
        {ch('r'), ModalKind::None, Action::SampleNow},
        {ch('c'), ModalKind::None, Action::AskCancel},
        {ch('K'), ModalKind::None, Action::AskTerminate},
        {ch('k'), ModalKind::None, Action::None},  // terminating takes the capital letter
        {ch('C'), ModalKind::None, Action::None},
        {ch('?'), ModalKind::None, Action::Help},
        {ch('o'), ModalKind::None, Action::NextSort},
        {ch('O'), ModalKind::None, Action::ReverseSort},
        {ch('/'), ModalKind::None, Action::EditFilter},
        {ch('m'), ModalKind::None, Action::NextMinimum},
        {ch('a'), ModalKind::None, Action::ToggleProcesses},
        {ch('a'), ModalKind::Help, Action::None},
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
    // EXPECT rather than ASSERT lets the loop go on after a wrong row, so one run lists them all.
    // The rows have no names, so the message gives code and rune as numbers; the rune needs its
    // cast because C++20 streams do not print char32_t.
    for (const auto& c : cases)
        EXPECT_EQ(actionForKey(c.key, c.modal, true), c.action)
            << static_cast<int>(c.key.code) << " " << static_cast<unsigned>(c.key.rune);
}

// The boxes fall into two groups. Questions take y or Y as Yes and n, q or Escape as No, and
// ignore the scrolling keys. Text boxes (QueryText and Help) are left with Back and do scroll.
// Ctrl-C and Ctrl-Z get through in both groups, so an open box never traps the user.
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
        // Marking is for the panels: in a box Space and u do nothing.
        {ch(' '), ModalKind::QueryText, Action::None},
        {ch(' '), ModalKind::ConfirmCancel, Action::None},
        {ch('u'), ModalKind::ConfirmTerminate, Action::None},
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
    // The modal is printed as well because the same rune stands in several rows with different
    // answers: 0x1b is No in ConfirmTerminate but Back in Help.
    for (const auto& c : cases)
        EXPECT_EQ(actionForKey(c.key, c.modal, true), c.action)
            << static_cast<int>(c.key.code) << " " << static_cast<unsigned>(c.key.rune) << " modal "
            << static_cast<int>(c.modal);
}

// The rule is one-sided: a burst can refuse a question but cannot accept it, since a mistaken No
// changes nothing on the server.
TEST(LiveKeys, OnlyAKeyReadByItselfSaysYes) {
    for (ModalKind modal : {ModalKind::ConfirmCancel, ModalKind::ConfirmTerminate}) {
        // The answer is None and not No, so a 'y' inside a burst counts as no answer at all
        // instead of refusing.
        EXPECT_EQ(actionForKey(ch('y'), modal, false), Action::None);
        EXPECT_EQ(actionForKey(ch('Y'), modal, false), Action::None);
        EXPECT_EQ(actionForKey(ch('n'), modal, false), Action::No);
        EXPECT_EQ(actionForKey(ch(0x1b), modal, false), Action::No);
    }
    // Outside a question a key in a burst is a key like any other.
    EXPECT_EQ(actionForKey(ch('K'), ModalKind::None, false), Action::AskTerminate);
    EXPECT_EQ(actionForKey(fn(KeyCode::Down), ModalKind::None, false), Action::Down);
}

// The steps share one ViewState and build on each other: the "ap" left by the two Backspaces is
// what the paste extends to "appg", and that text must survive Enter before Escape clears it.
// Moving a step changes what the later ones expect.
TEST(LiveKeys, TheFilterTakesCharactersBacksOverWholeOnesAndEnterKeepsWhileEscapeClears) {
    ViewState s;
    // Set by hand because editFilter does not open the filter itself; it edits the text and closes
    // by putting the kind back to None.
    s.modal.kind = ModalKind::Filter;
    // The four characters take 1, 1, 2 and 4 bytes in UTF-8, so the filter must hold 8 bytes
    // afterwards, with U+00E9 as c3 a9 and U+1F600 as f0 9f 98 80.
    for (char32_t c : {U'a', U'p', char32_t{0xe9}, char32_t{0x1f600}}) EXPECT_TRUE(editFilter(s, ch(c)));
    EXPECT_EQ(s.order.filter, "ap\xc3\xa9\xf0\x9f\x98\x80");
    // Each Backspace has to remove a whole character: the first takes off four bytes and the
    // second two. Removing single bytes would leave broken UTF-8 in the filter.
    EXPECT_TRUE(editFilter(s, ch(0x08)));  // Backspace as Ctrl-H
    EXPECT_TRUE(editFilter(s, ch(0x7f)));  // and as DEL
    EXPECT_EQ(s.order.filter, "ap");
    // These four keys return false and must also leave the text alone; the "appg" expected after
    // the paste would not match if one of them had added something.
    EXPECT_FALSE(editFilter(s, fn(KeyCode::Up)));
    EXPECT_FALSE(editFilter(s, ch(0x01)));
    EXPECT_FALSE(editFilter(s, alt(ch('x'))));
    EXPECT_FALSE(editFilter(s, of(KeyEvent::Kind::Ignored, "\xff")));
    // Pasted text is typed into the filter, its control characters left out; it never closes it.
    EXPECT_TRUE(editFilter(s, of(KeyEvent::Kind::Paste, "p\r\x1bg")));
    EXPECT_EQ(s.order.filter, "appg");
    EXPECT_EQ(s.modal.kind, ModalKind::Filter);
    // With the filter open the key map stays silent on printable keys, which belong to editFilter;
    // Ctrl-C is still answered by the map.
    EXPECT_EQ(actionForKey(ch('q'), ModalKind::Filter, true), Action::None);  // q is typed, not leaving
    EXPECT_EQ(actionForKey(ch(0x03), ModalKind::Filter, true), Action::Quit);
    EXPECT_TRUE(editFilter(s, ch('\r')));
    EXPECT_EQ(s.modal.kind, ModalKind::None);
    EXPECT_EQ(s.order.filter, "appg");
    // Opened again with "appg" still in place, so that the empty filter after Escape shows a real
    // clearing.
    s.modal.kind = ModalKind::Filter;
    EXPECT_TRUE(editFilter(s, ch(0x1b)));
    EXPECT_EQ(s.modal.kind, ModalKind::None);
    EXPECT_EQ(s.order.filter, "");
}

}  // namespace
}  // namespace quillmoor::live::screen
