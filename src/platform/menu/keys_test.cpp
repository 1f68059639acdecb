// Key names from the bytes of each read.
#include "platform/menu/keys.hpp"

#include <gtest/gtest.h>

namespace quillmoor::platform::menu {
namespace {

TEST(KeyName, NamesEveryKindOfRead) {
    // The bytes are std::string so that the NUL case keeps its length of one; a plain literal
    // would convert to an empty string.
    const std::pair<std::string, std::string> cases[] = {
        {"\r", "enter"},
        {"\x1b", "esc"},
        {"\x03", "ctrl+c"},
        {"\x1b[A", "up"},
        {"\x1bOA", "up"},
        {"\x1b[B", "down"},
        {"\x1bOB", "down"},
        {"\x1b[C", "right"},
        {"\x1bOC", "right"},
        {"\x1b[D", "left"},
        {"\x1bOD", "left"},
        {"\x1b[H", "home"},
        {"\x1b[1~", "home"},
        {"\x1b[F", "end"},
        {"\x1b[4~", "end"},
        {"\x1b[5~", "pgup"},
        {"\x1b[6~", "pgdown"},
        {"\x1b[Z", "shift+tab"},
        {"\x1b[3~", ""},  // Delete
        {std::string(1, '\0'), "ctrl+@"},
        {"\x01", "ctrl+a"},
        {"\x08", "ctrl+h"},
        {"\t", "tab"},
        {"\n", "ctrl+j"},
        {"\x1a", "ctrl+z"},
        {"\x1c", "ctrl+\\"},
        {"\x1f", "ctrl+_"},
        {"\x7f", "backspace"},
        // Alt held: the modifier-parameter forms and ESC in front of a key.
        {"\x1b[1;3A", "alt+up"},
        {"\x1b[1;3B", "alt+down"},
        {"\x1b[1;3C", "alt+right"},
        {"\x1b[1;3D", "alt+left"},
        {"\x1b[1;3H", "alt+home"},
        {"\x1b[1;3F", "alt+end"},
        {"\x1b[5;3~", "alt+pgup"},
        {"\x1b[6;3~", "alt+pgdown"},
        {"\x1b\x1b[A", "alt+up"},
        {"\x1b\x1b[D", "alt+left"},
        {"\x1b\x1b[5~", "alt+pgup"},
        {"\x1bq", "alt+q"},
        {"\x1bQ", "alt+Q"},
        {"\x1b\r", "alt+enter"},
        {"\x1b\x1b", "alt+esc"},
        {"\x1b\x03", "alt+ctrl+c"},
        {"\x1b\xc3\xa9", "alt+\xc3\xa9"},
        // A character names itself.
        {"j", "j"},
        {"Q", "Q"},
        {"\xc3\xa9", "\xc3\xa9"},
        {"%", "%"},
    };
    for (const auto& [bytes, want] : cases) {
        // A new decoder for each case keeps an open paste or a half-read sequence from reaching
        // the next one.
        term::KeyDecoder decoder;
        auto got = keyNames(decoder, bytes);
        ASSERT_TRUE(got) << got.error();
        // Comparing with a one-element list also checks that the read gives exactly one name. For
        // Delete that is a list holding "", which differs from an empty list.
        EXPECT_EQ(got.value(), std::vector<std::string>{want}) << "bytes of length " << bytes.size();
    }
}

TEST(KeyName, AReadOfSeveralKeysNamesEachInOrder) {
    using Names = std::vector<std::string>;
    // An ESC binds only to the character right after it, so ESC "jk" is "alt+j" and then a plain
    // "k". An unknown sequence is consumed whole: its final "X" does not turn up as a typed
    // character.
    const std::pair<std::string, Names> cases[] = {
        {"jj", {"j", "j"}},
        {"jjjk", {"j", "j", "j", "k"}},
        {"\r\r", {"enter", "enter"}},
        {"j\r", {"j", "enter"}},
        {"\x1b[Aj\x1b[B", {"up", "j", "down"}},
        {"\x1bjk", {"alt+j", "k"}},
        {"%s", {"%", "s"}},
        {"q\x1b", {"q", "esc"}},           // an Escape that ends a read is the Escape key
        {"\x1b[X", {}},                    // a sequence of no key names nothing
        {"\x1b[200~jj\x1b[201~k", {"k"}},  // pasted text is no keys
    };
    for (const auto& [bytes, want] : cases) {
        term::KeyDecoder decoder;
        auto got = keyNames(decoder, bytes);
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(got.value(), want) << "bytes of length " << bytes.size();
    }
}

TEST(KeyName, APasteOverSeveralReadsNamesNoKeysTillItEnds) {
    // One decoder serves all three reads, because the open paste is remembered in it.
    term::KeyDecoder decoder;
    // The end marker is split: its ESC closes the second read and "[201~" opens the third. That
    // ESC must not be flushed as "esc", nor the pasted carriage return named "enter"; only the "j"
    // after the marker is a key.
    for (std::string read : {"\x1b[200~jj", "\r\x1b", "[201~j"}) {
        auto got = keyNames(decoder, read);
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(got.value(), read == "[201~j" ? std::vector<std::string>{"j"} : std::vector<std::string>{});
    }
}

TEST(KeyName, InvalidUtf8IsAnError) {
    // The cases are a byte that UTF-8 does not use, a stray continuation byte, a lead byte with
    // nothing after it, a bad byte behind ESC, and an encoded surrogate (U+D800). In the second,
    // the valid "j" in front does not save the read: no names are returned.
    for (std::string bytes : {"\xff", "j\x80", "\xc3", "\x1b\xfe", "\xed\xa0\x80"}) {
        term::KeyDecoder decoder;
        auto got = keyNames(decoder, bytes);
        EXPECT_FALSE(got) << "accepted " << bytes.size() << " bytes";
        // EXPECT_FALSE does not stop the test, so error() is read only when there is one.
        if (!got) {
            EXPECT_EQ(got.error(), "input is not valid UTF-8");
        }
    }
}

}  // namespace
}  // namespace quillmoor::platform::menu
