// The form's keys: typed characters, and what decoded terminal input stands for.
#include "platform/form/keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmoor::platform::form {
namespace {

struct CharCase {
    char32_t c;
    bool alt;
    Key expect;
};

TEST(KeyFromChar, ControlsPrintablesAndAlt) {
    const CharCase cases[] = {
        {U'\t', false, {KeyName::Tab}},
        {U'\r', false, {KeyName::Enter}},
        {U'\n', false, {KeyName::Enter}},
        {0x1B, false, {KeyName::Escape}},
        {0x03, false, {KeyName::Interrupt}},
        {0x08, false, {KeyName::Backspace}},  // Ctrl-H
        {0x7F, false, {KeyName::Backspace}},  // DEL
        {0x01, false, {KeyName::Home}},
        {0x05, false, {KeyName::End}},
        {0x0B, false, {KeyName::KillToEnd}},
        {0x15, false, {KeyName::ClearLine}},
        {0x17, false, {KeyName::DeleteWordBefore}},
        {0x1A, false, {KeyName::None}},  // Ctrl-Z does nothing
        {0x85, false, {KeyName::None}},
        {U'a', false, {KeyName::Rune, U'a'}},
        {U' ', false, {KeyName::Rune, U' '}},
        {U'é', false, {KeyName::Rune, U'é'}},
        {U'a', true, {KeyName::Home}},
        {U'b', true, {KeyName::WordLeft}},
        {U'e', true, {KeyName::End}},
        {U'f', true, {KeyName::WordRight}},
        {U'x', true, {KeyName::Rune, U'x'}},
        {U'A', true, {KeyName::Rune, U'A'}},
        {U'é', true, {KeyName::Rune, U'é'}},
        {U'\t', true, {KeyName::Tab}},
        {0x03, true, {KeyName::Interrupt}},
    };
    for (const auto& c : cases) {
        Key k = keyFromChar(c.c, c.alt);
        EXPECT_EQ(k.name, c.expect.name) << "char " << unsigned(c.c) << " alt " << c.alt;
        EXPECT_EQ(k.rune, c.expect.rune) << "char " << unsigned(c.c) << " alt " << c.alt;
    }
}

// The form's keys for what the terminal sent, decoded as the form's loop decodes it.
std::vector<Key> keysOf(const std::string& bytes) {
    term::KeyDecoder decoder;
    auto events = decoder.feed(bytes, term::KeyDecoder::Clock::now());
    for (auto& e : decoder.flush()) events.push_back(std::move(e));
    std::vector<Key> keys;
    for (const auto& e : events)
        for (const Key& k : keysFromEvent(e)) keys.push_back(k);
    return keys;
}

TEST(KeysFromEvent, WhatTerminalsSendForTheFormsKeys) {
    using K = std::vector<Key>;
    const std::pair<std::string, K> cases[] = {
        {"\x1b[A\x1bOB\x1b[D\x1bOC", {{KeyName::Up}, {KeyName::Down}, {KeyName::Left}, {KeyName::Right}}},
        // Home and End under the names xterm, tmux and rxvt give them.
        {"\x1b[H\x1bOH\x1b[1~\x1b[7~", {{KeyName::Home}, {KeyName::Home}, {KeyName::Home}, {KeyName::Home}}},
        {"\x1b[F\x1bOF\x1b[4~\x1b[8~", {{KeyName::End}, {KeyName::End}, {KeyName::End}, {KeyName::End}}},
        {"\x1b[3~\x1b[Z\x1bOM", {{KeyName::Delete}, {KeyName::BackTab}, {KeyName::Enter}}},
        // Alt with the arrows, by the modifier or by Escape in front, moves by words.
        {"\x1b[1;3D\x1b[1;3C\x1b[1;9D\x1b\x1b[C",
         {{KeyName::WordLeft}, {KeyName::WordRight}, {KeyName::WordLeft}, {KeyName::WordRight}}},
        {"\x1b"
         "b\x1b"
         "f\x1bx",
         {{KeyName::WordLeft}, {KeyName::WordRight}, {KeyName::Rune, U'x'}}},
        {"ab\r\t", {{KeyName::Rune, U'a'}, {KeyName::Rune, U'b'}, {KeyName::Enter}, {KeyName::Tab}}},
        {"\x1b", {{KeyName::Escape}}},
        // Keys of no interest, and bytes that name nothing, type nothing.
        {"\x1b[15~\x1b[1;5D\x1b[2~\x1b\x1b[A\xff\xe9", {}},
        // A paste is typed, but its controls neither move the focus nor close the form.
        {"\x1b[200~a\tb\r\x03\x1b[201~", {{KeyName::Rune, U'a'}, {KeyName::Rune, U'b'}}},
    };
    for (const auto& [bytes, want] : cases) EXPECT_EQ(keysOf(bytes), want) << ::testing::PrintToString(bytes);
}

TEST(MouseFromEvent, PressesAndReleasesButNotMotion) {
    term::KeyDecoder decoder;
    const auto events =
        decoder.feed("\x1b[<0;5;8M\x1b[<0;5;8m\x1b[<2;1;1M\x1b[<1;1;1M\x1b[<64;1;1M\x1b[<32;3;3Mq",
                     term::KeyDecoder::Clock::now());
    ASSERT_EQ(events.size(), 7u);
    auto press = mouseFromEvent(events[0]);
    ASSERT_TRUE(press);
    EXPECT_TRUE(press->pressed);
    EXPECT_EQ(press->button, MouseButton::Left);
    EXPECT_EQ(press->col, 4);
    EXPECT_EQ(press->row, 7);
    auto release = mouseFromEvent(events[1]);
    ASSERT_TRUE(release);
    EXPECT_FALSE(release->pressed);
    EXPECT_EQ(mouseFromEvent(events[2])->button, MouseButton::Right);
    EXPECT_EQ(mouseFromEvent(events[3])->button, MouseButton::Middle);
    EXPECT_EQ(mouseFromEvent(events[4])->button, MouseButton::Other);  // the wheel
    EXPECT_FALSE(mouseFromEvent(events[5]));                           // a drag
    EXPECT_FALSE(mouseFromEvent(events[6]));                           // a key
    EXPECT_TRUE(keysFromEvent(events[0]).empty());
}

}  // namespace
}  // namespace quillmoor::platform::form
