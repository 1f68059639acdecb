/*
 * Checks the walk down the tree, the suggestions for a mistyped command, the edit distance beneath
 * them and the message built from them. The tests share no state: those that need commands build
 * their own TestTree, whose command names decide the expected results. Word lists are compared
 * whole, so a flag or value lost or moved during the walk fails its case.
 */
#include "platform/cli/find.hpp"

#include <gtest/gtest.h>

#include "platform/cli/test_tree.hpp"

namespace quillmoor::platform::cli {
namespace {

using testing::TestTree;
using Words = std::vector<std::string>;

struct FindCase {
    Words args;
    std::string path;     // the command found
    Words left;           // the words handed to flag parsing
    std::string unknown;  // the word that names no command, or empty
};

TEST(FindCommand, WalksTheTree) {
    // The -l flag of group takes a value, so in `-l deep deep` the first deep is hidden and the
    // second names the command, while `-ldeep` carries its value within the word. An unknown flag
    // hides nothing, so `--unknown add` still reaches add. In `-t foo add` the walk stops at foo
    // and never looks at add. A lone `-` is too short for a flag and counts as a word.
    const FindCase cases[] = {
        {{}, "prog", {}, ""},
        {{"add"}, "prog add", {}, ""},
        {{"add", "extra", "words"}, "prog add", {"extra", "words"}, ""},
        {{"group", "deep", "x"}, "prog group deep", {"x"}, ""},
        {{"group", "other"}, "prog group", {"other"}, ""},  // below the root a stray word is no error
        {{"-t", "load", "-t"}, "prog load", {"-t", "-t"}, ""},
        {{"--toggle=false", "add"}, "prog add", {"--toggle=false"}, ""},
        {{"--config", "some/file", "load"}, "prog load", {"--config", "some/file"}, ""},
        {{"--config", "load"}, "prog", {"--config", "load"}, ""},  // "load" is the value
        {{"--config=load", "add"}, "prog add", {"--config=load"}, ""},
        {{"load", "--config", "add"}, "prog load", {"--config", "add"}, ""},
        {{"group", "-l", "deep", "deep"}, "prog group deep", {"-l", "deep"}, ""},
        {{"group", "-ldeep", "deep"}, "prog group deep", {"-ldeep"}, ""},
        {{"--", "add"}, "prog", {"--", "add"}, ""},
        {{"load", "--", "add"}, "prog load", {"--", "add"}, ""},
        {{"--unknown", "add"}, "prog add", {"--unknown"}, ""},
        {{"Load"}, "prog", {"Load"}, "Load"},
        {{"ad"}, "prog", {"ad"}, "ad"},
        {{"-t", "foo", "add"}, "prog", {"-t", "foo", "add"}, "foo"},
        {{"-"}, "prog", {"-"}, "-"},
    };
    for (const auto& c : cases) {
        TestTree t;
        std::string shown;
        for (const auto& a : c.args) shown += "[" + a + "]";
        SCOPED_TRACE(shown);
        Found found = findCommand(t.root, c.args);
        EXPECT_EQ(found.command->path(), c.path);
        EXPECT_EQ(found.args, c.left);
        EXPECT_EQ(found.unknown.value_or(""), c.unknown);
        EXPECT_EQ(found.unknown.has_value(), !c.unknown.empty());
    }
}

TEST(Suggestions, CloseOrPrefixInOrderAdded) {
    TestTree t;
    // Held as the built-in help so that hlp, one edit from help, shows the exclusion at work.
    t.root.setBuiltinHelp(std::make_unique<Command>("help [command]", "Help", "Help."));
    // For lod, add needs l changed to a and o to d, and load needs an a put in. Dropping i, e and
    // s turns groupies into group, one edit over the limit.
    const std::pair<const char*, Words> cases[] = {
        {"Load", {"load"}},        // case differs only
        {"lod", {"add", "load"}},  // two substitutions / one insertion
        {"LOAF", {"load"}},        // one substitution after lowering
        {"loaad", {"load"}},       // one deletion
        {"gr", {"group"}},         // a prefix
        {"GRO", {"group"}},        // a prefix without regard to case
        {"hlp", {}},               // help is never offered
        {"help2", {}},
        {"xyz", {}},
        {"groupies", {}},  // three edits, and not a prefix
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(suggestionsFor(t.root, word), expected) << word;
}

TEST(EditDistance, CountsCharactersNotBytes) {
    EXPECT_EQ(editDistance(U"", U""), 0u);
    EXPECT_EQ(editDistance(U"abc", U""), 3u);
    EXPECT_EQ(editDistance(U"kitten", U"sitting"), 3u);
    EXPECT_EQ(editDistance(U"lod", U"add"), 2u);
    // The second letter is one character but two bytes in UTF-8, so counting bytes would give 2.
    EXPECT_EQ(editDistance(U"l\u00f6ad", U"load"), 1u);
}

TEST(UnknownCommandMessage, WithAndWithoutSuggestions) {
    TestTree t;
    EXPECT_EQ(unknownCommandMessage(t.root, "foo"), "unknown command \"foo\" for \"prog\"");
    EXPECT_EQ(unknownCommandMessage(t.root, "lod"),
              "unknown command \"lod\" for \"prog\"\n\nDid you mean this?\n\tadd\n\tload\n");
    EXPECT_EQ(unknownCommandMessage(t.root, "a\tbc"), "unknown command \"a\\tbc\" for \"prog\"");
}

}  // namespace
}  // namespace quillmoor::platform::cli
