/*
 * Compares complete help texts with literal strings, so each blank, line break and sort position
 * counts. Most of the expected screens come from the shared TestTree, whose commands differ in
 * having an action, subcommands, and own or inherited flags. Smaller hand-built commands and flag
 * sets cover column widths, default notes and trimming. The help flag appears only where a test
 * calls ensureHelpFlag before rendering.
 */
#include "platform/cli/help.hpp"

#include <gtest/gtest.h>

#include "platform/cli/test_tree.hpp"

namespace quillmoor::platform::cli {
namespace {

using testing::TestTree;

TEST(HelpScreen, RootWithSubcommands) {
    TestTree t;
    t.root.ensureHelpFlag();
    // The root's long description ends in blanks and newlines, yet one empty line is expected
    // before "Usage:". The root has no action, so there is no "prog [flags]" line either.
    EXPECT_EQ(helpScreen(t.root),
              "Long of prog.\n"
              "\n"
              "Second paragraph.\n"
              "\n"
              "Usage:\n"
              "  prog [command]\n"
              "\n"
              "Available Commands:\n"
              "  add         Add a thing\n"
              "  group       Group of commands\n"
              "  load        Load a thing\n"
              "\n"
              "Flags:\n"
              "      --config string   config file\n"
              "  -h, --help            help for prog\n"
              "  -t, --toggle          toggle it\n"
              "\n"
              "Use \"prog [command] --help\" for more information about a command.\n");
}

TEST(UsageBlock, CommandsAtEachLevel) {
    TestTree t;
    for (Command* c : {&t.add, &t.group, &t.deep}) c->ensureHelpFlag();
    // The level flag changes section with the command: it is an own flag of group but a global one
    // for deep, where it is sorted together with the root's config. The root's toggle is local and
    // shows up in none of these blocks.
    const std::pair<const Command*, std::string> cases[] = {
        {&t.add,
         "Usage:\n"
         "  prog add [flags]\n"
         "\n"
         "Flags:\n"
         "  -h, --help          help for add\n"
         "  -n, --name string   the name\n"
         "  -v, --verbose       say more\n"
         "\n"
         "Global Flags:\n"
         "      --config string   config file\n"},
        {&t.group,
         "Usage:\n"
         "  prog group [command]\n"
         "\n"
         "Available Commands:\n"
         "  deep        Deep one\n"
         "\n"
         "Flags:\n"
         "  -h, --help           help for group\n"
         "  -l, --level string   the level\n"
         "\n"
         "Global Flags:\n"
         "      --config string   config file\n"
         "\n"
         "Use \"prog group [command] --help\" for more information about a command.\n"},
        {&t.deep,
         "Usage:\n"
         "  prog group deep [flags]\n"
         "\n"
         "Flags:\n"
         "  -h, --help   help for deep\n"
         "\n"
         "Global Flags:\n"
         "      --config string   config file\n"
         "  -l, --level string    the level\n"},
    };
    for (const auto& [command, expected] : cases)
        EXPECT_EQ(usageBlock(*command), expected) << command->path();
}

TEST(UsageBlock, NamesLongerThanThePaddingWidenTheColumn) {
    Command root("tool", "", "");
    Command shortOne("ls", "Lists", "", [](Command&, const std::vector<std::string>&) {});
    Command longOne("synchronise-all", "Syncs", "", [](Command&, const std::vector<std::string>&) {});
    root.addCommand(shortOne);
    root.addCommand(longOne);
    // "synchronise-all" has 15 characters, more than the minimum of 11, so the column becomes 15
    // wide; "ls" gets 13 blanks of padding plus the one separator.
    EXPECT_EQ(usageBlock(root),
              "Usage:\n"
              "  tool [command]\n"
              "\n"
              "Available Commands:\n"
              "  ls              Lists\n"
              "  synchronise-all Syncs\n"
              "\n"
              "Use \"tool [command] --help\" for more information about a command.\n");
    // Without flags a runnable command's use line has no " [flags]"; its help falls back to the
    // short description.
    EXPECT_EQ(helpScreen(shortOne), "Lists\n\nUsage:\n  tool ls\n");
}

TEST(FlagLines, DefaultsAndTrailingBlanks) {
    FlagSet set;
    set.addText("zone", 0, nullptr, "eu west", "where");
    set.addBool("all", U'a', nullptr, true, "everything");
    set.addBool("quiet", U'q', nullptr, false, "");
    // The flags were added with zone first but come out by name. The widest column is zone's 19,
    // plus a gap of 3, so quiet's 13 characters are followed by 9 blanks, which stay because
    // another line follows.
    EXPECT_EQ(flagLines(set.all()),
              "  -a, --all           everything (default true)\n"
              "  -q, --quiet         \n"
              "      --zone string   where (default \"eu west\")");
    // The same flag on the last line loses its padding, since the trim reaches back to the last
    // visible character.
    FlagSet last;
    last.addBool("quiet", U'q', nullptr, false, "");
    EXPECT_EQ(flagLines(last.all()), "  -q, --quiet");
}

}  // namespace
}  // namespace quillmoor::platform::cli
