/*
 * Runs parseFlags on the shared TestTree and checks the ordinary words it returns, the variables
 * the flags write to, and the exact error messages. Most inputs sit in one table, where each row
 * gets a tree of its own so that values cannot carry over. Separate tests cover which flags a
 * nested command inherits and which spellings parseBool takes. The word reader is exercised only
 * through parseFlags.
 */
#include "platform/cli/parse.hpp"

#include <gtest/gtest.h>

#include "platform/cli/test_tree.hpp"

namespace quillmoor::platform::cli {
namespace {

using testing::TestTree;
using Words = std::vector<std::string>;

// One row of the table. A non-empty error decides how the row is checked: then only the message is
// compared, and words and state are ignored, which is why error rows leave them empty.
struct ParseCase {
    const char* label;
    bool onAdd;  // parse for `add`, else for the root
    Words args;
    Words words;        // expected ordinary words (when no error)
    std::string state;  // expected flag values (when no error)
    std::string error;  // expected message, or empty
};

// Folds the flag values into one line, so a row also notices a flag that changed when it should
// not have. The help value is asked of the parsed command, while the others are read from the
// tree's variables. The level is left out, as neither the root nor add has that flag in scope.
std::string state(const TestTree& t, const Command& c) {
    return "config=" + t.config + " toggle=" + (t.toggle ? "1" : "0") + " name=" + t.name +
           " verbose=" + (t.verbose ? "1" : "0") + " help=" + (c.helpRequested() ? "1" : "0");
}

TEST(ParseFlags, ValuesWordsAndErrors) {
    const std::string none = "config= toggle=0 name= verbose=0 help=0";
    // The rows come in two blocks: first the inputs that parse, then those that fail. Some inputs
    // change meaning with the command: "-t" sets the toggle on the root but is unknown to add,
    // because toggle is local to the root, while "--config=c" works on add because config is
    // persistent.
    const ParseCase cases[] = {
        {"nothing", false, {}, {}, none, ""},
        {"bool long", false, {"--toggle"}, {}, "config= toggle=1 name= verbose=0 help=0", ""},
        {"bool short", false, {"-t"}, {}, "config= toggle=1 name= verbose=0 help=0", ""},
        {"bool long =false", false, {"--toggle=false"}, {}, none, ""},
        {"bool short =false", false, {"-t=false"}, {}, none, ""},
        {"bool =T", false, {"--toggle=T"}, {}, "config= toggle=1 name= verbose=0 help=0", ""},
        {"bool takes no next word",
         false,
         {"--toggle", "false"},
         {"false"},
         "config= toggle=1 name= verbose=0 help=0",
         ""},
        {"combined short bools", false, {"-th"}, {}, "config= toggle=1 name= verbose=0 help=1", ""},
        {"text with =", false, {"--config=a=b"}, {}, "config=a=b toggle=0 name= verbose=0 help=0", ""},
        {"text as next word", false, {"--config", "f"}, {}, "config=f toggle=0 name= verbose=0 help=0", ""},
        {"text next word may look like a flag",
         false,
         {"--config", "--toggle"},
         {},
         "config=--toggle toggle=0 name= verbose=0 help=0",
         ""},
        {"text empty after =", false, {"--config=", "w"}, {"w"}, none, ""},
        {"words and flags mixed",
         true,
         {"a", "--config", "c", "b", "-v", "c"},
         {"a", "b", "c"},
         "config=c toggle=0 name= verbose=1 help=0",
         ""},
        {"short text glued", true, {"-nbob"}, {}, "config= toggle=0 name=bob verbose=0 help=0", ""},
        {"short text after bools", true, {"-vnbob"}, {}, "config= toggle=0 name=bob verbose=1 help=0", ""},
        {"short text next word", true, {"-n", "bob"}, {}, "config= toggle=0 name=bob verbose=0 help=0", ""},
        {"short text =", true, {"-n=bob"}, {}, "config= toggle=0 name=bob verbose=0 help=0", ""},
        {"double dash ends flags",
         true,
         {"x", "--", "-v", "--name=z", "--"},
         {"x", "-v", "--name=z", "--"},
         none,
         ""},
        {"lone dash and empty are words", true, {"-", ""}, {"-", ""}, none, ""},
        {"inherited flag on child", true, {"--config=c"}, {}, "config=c toggle=0 name= verbose=0 help=0", ""},

        {"unknown long", true, {"--toggle"}, {}, "", "unknown flag: --toggle"},
        {"unknown long with value", true, {"--nope=1"}, {}, "", "unknown flag: --nope"},
        {"unknown short", true, {"-t"}, {}, "", "unknown shorthand flag: 't' in -t"},
        {"unknown short inside group", true, {"-vxh"}, {}, "", "unknown shorthand flag: 'x' in -vxh"},
        {"unknown non-ASCII short",
         true,
         {"-\xc3\xa9"},
         {},
         "",
         "unknown shorthand flag: '\xc3\xa9' in -\xc3\xa9"},
        {"missing value", false, {"--config"}, {}, "", "flag needs an argument: --config"},
        {"missing short value", true, {"-vn"}, {}, "", "flag needs an argument: -vn"},
        {"three dashes", false, {"---toggle"}, {}, "", "bad flag syntax: ---toggle"},
        {"two dashes and =", false, {"--=x"}, {}, "", "bad flag syntax: --=x"},
        {"bad bool long",
         false,
         {"--toggle=maybe"},
         {},
         "",
         "invalid argument \"maybe\" for \"-t, --toggle\" flag: invalid syntax"},
        {"bad bool short",
         false,
         {"-t="},
         {},
         "",
         "invalid argument \"\" for \"-t, --toggle\" flag: invalid syntax"},
        {"bad bool value quoted",
         false,
         {"--help=\"x\n"},
         {},
         "",
         "invalid argument \"\\\"x\\n\" for \"-h, --help\" flag: invalid syntax"},
        {"first error stops", false, {"--nope", "--toggle=maybe"}, {}, "", "unknown flag: --nope"},
    };
    for (const auto& c : cases) {
        // Adds the row's label to any failure message below, since all rows share the same
        // assertions.
        SCOPED_TRACE(c.label);
        TestTree t;
        Command& command = c.onAdd ? t.add : t.root;
        // The tree does not create help flags by itself, so without this call rows such as "-th"
        // would fail as unknown. It must come before parsing.
        command.ensureHelpFlag();
        auto result = parseFlags(command, c.args);
        if (!c.error.empty()) {
            // The fatal form is needed, because the next line reads the error, which only a failed
            // result is expected to hold.
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error(), c.error);
            continue;
        }
        ASSERT_TRUE(result.ok()) << result.error();
        EXPECT_EQ(result.value(), c.words);
        EXPECT_EQ(state(t, command), c.state);
    }
}

TEST(ParseFlags, LocalFlagOfAParentIsNotInherited) {
    TestTree t;
    // The toggle belongs to the root's local flags, so a command two levels down must not find it.
    auto result = parseFlags(t.deep, {"--toggle"});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "unknown flag: --toggle");
    // Reuses the same tree, as the failed parse stopped at an unknown flag and set nothing.
    // Persistent flags arrive from both ancestors here: level from group and config from root.
    auto nested = parseFlags(t.deep, {"-l", "3", "--config=c"});
    ASSERT_TRUE(nested.ok()) << nested.error();
    EXPECT_EQ(t.level, "3");
    EXPECT_EQ(t.config, "c");
}

// Only lower case, upper case and a leading capital are accepted for the full words, so "tRUE" is
// refused, as is " true" with its leading blank. Refusal is an empty optional, which equals
// neither true nor false, so a refused spelling cannot pass for a false one.
TEST(ParseBool, AcceptedSpellings) {
    for (const char* yes : {"1", "t", "T", "TRUE", "true", "True"}) EXPECT_EQ(parseBool(yes), true) << yes;
    for (const char* no : {"0", "f", "F", "FALSE", "false", "False"}) EXPECT_EQ(parseBool(no), false) << no;
    for (const char* bad : {"", "yes", "tRUE", "2", " true"}) EXPECT_EQ(parseBool(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace quillmoor::platform::cli
