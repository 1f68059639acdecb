#include "platform/form/keys.hpp"

#include <curses.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/form/curses_keys.hpp"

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

TEST(KeyFromCode, FunctionKeys) {
    const DynamicKeys dynamic{600, 601};
    const std::pair<int, KeyName> cases[] = {
        {KEY_UP, KeyName::Up},       {KEY_DOWN, KeyName::Down},    {KEY_LEFT, KeyName::Left},
        {KEY_RIGHT, KeyName::Right}, {KEY_HOME, KeyName::Home},    {KEY_FIND, KeyName::Home},
        {KEY_END, KeyName::End},     {KEY_SELECT, KeyName::End},   {KEY_BACKSPACE, KeyName::Backspace},
        {KEY_DC, KeyName::Delete},   {KEY_BTAB, KeyName::BackTab}, {KEY_ENTER, KeyName::Enter},
        {600, KeyName::WordLeft},    {601, KeyName::WordRight},    {KEY_F(1), KeyName::None},
    };
    for (auto [code, name] : cases) EXPECT_EQ(keyFromCode(code, dynamic).name, name) << code;
    // Absent dynamic keys never match a real code.
    EXPECT_EQ(keyFromCode(KEY_LEFT, DynamicKeys{}).name, KeyName::Left);
}

TEST(AltKeyFromCode, ArrowsMoveByWords) {
    EXPECT_EQ(altKeyFromCode(KEY_LEFT).name, KeyName::WordLeft);
    EXPECT_EQ(altKeyFromCode(KEY_RIGHT).name, KeyName::WordRight);
    EXPECT_EQ(altKeyFromCode(KEY_UP).name, KeyName::None);
}

TEST(KeyFromSequence, CommonFormsOfHomeEndAndArrows) {
    const std::pair<const char*, KeyName> cases[] = {
        {"[1~", KeyName::Home},   {"[7~", KeyName::Home},       {"OH", KeyName::Home},
        {"[H", KeyName::Home},    {"[4~", KeyName::End},        {"[8~", KeyName::End},
        {"OF", KeyName::End},     {"[3~", KeyName::Delete},     {"[D", KeyName::Left},
        {"OC", KeyName::Right},   {"[1;3D", KeyName::WordLeft}, {"[1;3C", KeyName::WordRight},
        {"[Z", KeyName::BackTab}, {"[15~", KeyName::None},      {"[1;5D", KeyName::None},
    };
    for (auto [sequence, name] : cases) EXPECT_EQ(keyFromSequence(sequence).name, name) << sequence;
}

TEST(SequenceComplete, EndsAtTheFinalByte) {
    EXPECT_FALSE(sequenceComplete("["));
    EXPECT_FALSE(sequenceComplete("[1"));
    EXPECT_FALSE(sequenceComplete("[1;3"));
    EXPECT_TRUE(sequenceComplete("[1;3D"));
    EXPECT_TRUE(sequenceComplete("[4~"));
    EXPECT_FALSE(sequenceComplete("O"));
    EXPECT_TRUE(sequenceComplete("OH"));
    // The Linux console's F1: the second "[" opens the key, the letter ends it.
    EXPECT_FALSE(sequenceComplete("[["));
    EXPECT_TRUE(sequenceComplete("[[A"));
}

// Plays the given reads in order, then reports nothing waiting; counts what was taken.
struct ScriptedReads {
    std::vector<SequenceRead> reads;
    std::size_t taken = 0;
    SequenceRead operator()() { return taken < reads.size() ? reads[taken++] : SequenceRead{}; }
};

SequenceRead ch(char32_t c) { return {SequenceRead::Kind::Char, c}; }
SequenceRead code(int c) { return {SequenceRead::Kind::Code, static_cast<char32_t>(c)}; }

TEST(CollectSequence, StopsAtTheEndOrAtAKeyOfItsOwn) {
    struct Case {
        std::string start;
        std::vector<SequenceRead> reads;
        std::string sequence;
        std::optional<SequenceRead> leftover;
        std::size_t taken;
    };
    const Case cases[] = {
        {"[", {ch('1'), ch(';'), ch('3'), ch('D'), ch('x')}, "[1;3D", std::nullopt, 4},
        {"[", {ch('['), ch('A'), ch('x')}, "[[A", std::nullopt, 2},
        {"[", {ch('1')}, "[1", std::nullopt, 1},
        {"[", {ch('1'), code(KEY_RESIZE), ch('~')}, "[1", code(KEY_RESIZE), 2},
        {"[", {code(KEY_MOUSE)}, "[", code(KEY_MOUSE), 1},
        {"[", {ch('2'), ch(U'é')}, "[2", ch(U'é'), 2},
        {"O", {ch(0x1B), ch('x')}, "O", ch(0x1B), 1},
    };
    for (const auto& c : cases) {
        ScriptedReads script{c.reads};
        CollectedSequence got = collectSequence(c.start, std::ref(script));
        EXPECT_EQ(got.sequence, c.sequence) << c.sequence;
        EXPECT_EQ(got.leftover, c.leftover) << c.sequence;
        EXPECT_EQ(script.taken, c.taken) << c.sequence;
    }
}

TEST(CollectSequence, GivesUpAfterSixteenBytes) {
    ScriptedReads script{std::vector<SequenceRead>(40, ch('1'))};
    CollectedSequence got = collectSequence("[", std::ref(script));
    EXPECT_EQ(got.sequence, "[" + std::string(15, '1'));
    EXPECT_FALSE(got.leftover.has_value());
}

TEST(MouseFromState, PressesAndReleases) {
    auto press = mouseFromState(BUTTON1_PRESSED, 4, 7);
    ASSERT_TRUE(press);
    EXPECT_TRUE(press->pressed);
    EXPECT_EQ(press->button, MouseButton::Left);
    EXPECT_EQ(press->col, 4);
    EXPECT_EQ(press->row, 7);
    auto release = mouseFromState(BUTTON1_RELEASED, 4, 7);
    ASSERT_TRUE(release);
    EXPECT_FALSE(release->pressed);
    EXPECT_EQ(mouseFromState(BUTTON3_PRESSED, 0, 0)->button, MouseButton::Right);
    EXPECT_EQ(mouseFromState(BUTTON4_PRESSED, 0, 0)->button, MouseButton::Other);
    EXPECT_FALSE(mouseFromState(0, 0, 0));
}

}  // namespace
}  // namespace quillmoor::platform::form
