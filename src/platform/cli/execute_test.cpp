/*
 * Checks execute() from the outside: which screen or report a command line produces, what is
 * returned, and which hooks and actions run in what order. TreeRun builds a fresh TestTree,
 * collects both streams in strings and lets hooks and actions append to the one list tree.calls,
 * so their order can be compared directly. Screens taken from helpScreen() and usageBlock() must
 * be built after the run, because execute() declares --help and creates the help command along the
 * way.
 */
#include "platform/cli/execute.hpp"

#include <gtest/gtest.h>

#include "platform/cli/help.hpp"
#include "platform/cli/test_tree.hpp"

namespace quillmoor::platform::cli {
namespace {

using testing::TestTree;
using Words = std::vector<std::string>;

const char* const rootHelp =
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
    "  help        Help about any command\n"
    "  load        Load a thing\n"
    "\n"
    "Flags:\n"
    "      --config string   config file\n"
    "  -h, --help            help for prog\n"
    "  -t, --toggle          toggle it\n"
    "\n"
    "Use \"prog [command] --help\" for more information about a command.\n";

// Runs the tree with two hooks that record themselves into the same list as the actions.
struct TreeRun {
    TestTree tree;
    std::string out, err;
    std::optional<std::string> error;

    explicit TreeRun(const Words& args) {
        std::vector<Hook> hooks{[this] { tree.calls.push_back("hook1"); },
                                [this] { tree.calls.push_back("hook2"); }};
        // The help command left in `tree` keeps a copy of these streams, whose lambdas point at
        // this TreeRun, so it can be used only while this object lives.
        Streams streams{[this](std::string_view s) { out += s; }, [this](std::string_view s) { err += s; }};
        error = execute(tree.root, args, hooks, streams);
    }
};

// Everything but the help screens of `add` and `prog group deep`, which are spelled out
// elsewhere, is written out in full here.
enum class Screen { none, root, add, deep, group };

struct DispatchCase {
    Words args;
    Screen out;
    std::string err;
    std::string error;  // the returned message, or empty
    Words calls;
};

// Call it after the run: the screens list --help, which execute() or the help action declares on
// the command it reaches.
std::string screenOf(TreeRun& run, Screen s) {
    TestTree& t = run.tree;
    switch (s) {
        case Screen::none:
            return "";
        case Screen::root:
            return rootHelp;
        case Screen::add:
            return helpScreen(t.add);
        case Screen::deep:
            return helpScreen(t.deep);
        case Screen::group:
            return helpScreen(t.group);
    }
    return "";
}

TEST(Execute, DispatchStreamsAndHooks) {
    const Words bothHooks{"hook1", "hook2"};
    // The root has no action, so lines that stay there show its screen and run no hooks; `-- add`
    // is one, since `--` ends the walk. In `-v add -h` the root passes over -v, and add, which has
    // that flag, parses it. `--help=false` sets help to false, so the action runs. In `add x
    // --config c y`, c is the flag's value, leaving x and y. The help command has an action, so
    // hooks run before it. The message for lod ends in a line break, which leaves a blank line
    // before Run.
    const DispatchCase cases[] = {
        {{}, Screen::root, "", "", {}},
        {{"-t"}, Screen::root, "", "", {}},
        {{"--toggle=false"}, Screen::root, "", "", {}},
        {{"--", "add"}, Screen::root, "", "", {}},
        {{"group"}, Screen::group, "", "", {}},
        {{"add", "--help"}, Screen::add, "", "", {}},
        {{"-v", "add", "-h"}, Screen::add, "", "", {}},
        {{"add", "--help=false", "w"}, Screen::none, "", "", {"hook1", "hook2", "prog add:w"}},
        {{"add", "x", "--config", "c", "y"}, Screen::none, "", "", {"hook1", "hook2", "prog add:x,y"}},
        {{"group", "deep", "--", "-t"}, Screen::none, "", "", {"hook1", "hook2", "prog group deep:-t"}},
        {{"help"}, Screen::root, "", "", bothHooks},
        {{"help", "group", "deep"}, Screen::deep, "", "", bothHooks},
        {{"help", "add", "more"}, Screen::add, "", "", bothHooks},
        {{"foo"},
         Screen::none,
         "Error: unknown command \"foo\" for \"prog\"\nRun 'prog --help' for usage.\n",
         "unknown command \"foo\" for \"prog\"",
         {}},
        {{"foo", "--nope"},
         Screen::none,
         "Error: unknown command \"foo\" for \"prog\"\nRun 'prog --help' for usage.\n",
         "unknown command \"foo\" for \"prog\"",
         {}},
        {{"lod"},
         Screen::none,
         "Error: unknown command \"lod\" for \"prog\"\n\nDid you mean this?\n\tadd\n\tload\n\n"
         "Run 'prog --help' for usage.\n",
         "unknown command \"lod\" for \"prog\"\n\nDid you mean this?\n\tadd\n\tload\n",
         {}},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += "[" + a + "]";
        SCOPED_TRACE(shown);
        TreeRun run(c.args);
        EXPECT_EQ(run.out, screenOf(run, c.out));
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.error.value_or(""), c.error);
        EXPECT_EQ(run.error.has_value(), !c.error.empty());
        EXPECT_EQ(run.tree.calls, c.calls);
    }
}

// Parsing must succeed before helpRequested() is looked at, so a bad flag is reported whether it
// stands before or after --help.
TEST(Execute, FlagErrorsWinOverHelpAndShowTheUsageBlock) {
    const std::pair<Words, std::string> cases[] = {
        {{"add", "-h", "--nope"}, "unknown flag: --nope"},
        {{"add", "-t", "--help"}, "unknown shorthand flag: 't' in -t"},
        {{"--toggle=maybe", "-h"}, "invalid argument \"maybe\" for \"-t, --toggle\" flag: invalid syntax"},
        {{"help", "--config"}, "flag needs an argument: --config"},
    };
    for (const auto& [args, message] : cases) {
        TreeRun run(args);
        Command* command = args[0] == "add" ? &run.tree.add : &run.tree.root;
        // The help command is created inside execute(), so it can be looked up only after the run.
        if (args[0] == "help") command = run.tree.root.findChild("help");
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(run.out, "") << message;
        EXPECT_EQ(run.err, "Error: " + message + "\n" + usageBlock(*command) + "\n");
        EXPECT_EQ(run.error, message);
        EXPECT_TRUE(run.tree.calls.empty()) << message;
    }
}

// The toggle flag is local to the root and so unknown to add, whereas --config is persistent and
// shows up under the global flags.
TEST(Execute, ErrorReportOfAFlagOnASubcommandReadsInFull) {
    TreeRun run({"add", "-t"});
    EXPECT_EQ(run.err,
              "Error: unknown shorthand flag: 't' in -t\n"
              "Usage:\n"
              "  prog add [flags]\n"
              "\n"
              "Flags:\n"
              "  -h, --help          help for add\n"
              "  -n, --name string   the name\n"
              "  -v, --verbose       say more\n"
              "\n"
              "Global Flags:\n"
              "      --config string   config file\n"
              "\n");
}

TEST(Execute, HelpCommandScreenAndUnknownTopic) {
    TreeRun own({"help", "help"});
    EXPECT_EQ(own.out,
              "Help provides help for any command in the application.\n"
              "Simply type prog help [path to command] for full details.\n"
              "\n"
              "Usage:\n"
              "  prog help [command] [flags]\n"
              "\n"
              "Flags:\n"
              "  -h, --help   help for help\n"
              "\n"
              "Global Flags:\n"
              "      --config string   config file\n");

    // An unknown topic is no failure of the run: the help action was found and ran, hooks
    // included, so the report goes to err and nothing is returned.
    TreeRun unknown({"help", "nothing", "a`b"});
    const std::string rootUsage = std::string(rootHelp).substr(std::string(rootHelp).find("Usage:"));
    EXPECT_EQ(unknown.err, "Unknown help topic [`nothing` \"a`b\"]\n" + rootUsage);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.error, std::nullopt);
    EXPECT_EQ(unknown.tree.calls, (Words{"hook1", "hook2"}));
}

// The first run leaves its help command in the tree and prints nothing to out; the second must
// replace that command so that the screen lists help once.
TEST(Execute, RunningAgainKeepsOneHelpCommand) {
    TestTree t;
    std::string out;
    Streams streams{[&](std::string_view s) { out += s; }, [](std::string_view) {}};
    execute(t.root, {"load"}, {}, streams);
    execute(t.root, {}, {}, streams);
    EXPECT_EQ(out, rootHelp);
    EXPECT_EQ(t.calls, Words{"prog load:"});
}

TEST(Execute, ProcessWideHooksRunInOrderAppended) {
    // The only test that touches the process-wide list, so it starts empty here.
    TestTree t;
    // These hooks stay in the list after the test and hold `t` by reference, so execute(root,
    // args) must not be called again once `t` is gone.
    onInitialize([&] { t.calls.push_back("first"); });
    onInitialize([&] { t.calls.push_back("second"); });
    EXPECT_EQ(execute(t.root, {"load", "w"}), std::nullopt);
    EXPECT_EQ(t.calls, (Words{"first", "second", "prog load:w"}));
}

}  // namespace
}  // namespace quillmoor::platform::cli
