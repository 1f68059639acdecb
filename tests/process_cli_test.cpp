// The command line of the built binary: help screens, error reports, streams, exit statuses,
// and whether a run set the workspace up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process.hpp"

namespace quillmoor::testing {
namespace {

// Runs the built binary once per row of a table and compares standard output, standard error and
// exit status exactly, then looks at what the run left in its home directory. The expected texts
// are assembled from shared pieces: the flag line goes into the usage blocks, and these go into
// the help screens and the flag error reports. The pieces are namespace-scope strings initialised
// in the order they are written, so a piece has to stay above the ones built from it. A change to
// one piece therefore shifts the expectation of many rows at once.
const std::string configLine = "      --config string   config file (default is $HOME/.quillmoor.toml)\n";

// Kept apart from the help screen because error reports print this block without the long
// description. It ends in exactly one newline, which flagError and the unknown-topic rows count
// on.
const std::string rootUsage =
    "Usage:\n"
    "  quillmoor [command]\n"
    "\n"
    "Available Commands:\n"
    "  add         A brief description of your command\n"
    "  help        Help about any command\n"
    "  load        A brief description of your command\n"
    "\n"
    "Flags:\n" +
    configLine +
    "  -h, --help            help for quillmoor\n"
    "  -t, --toggle          Help message for toggle\n"
    "\n"
    "Use \"quillmoor [command] --help\" for more information about a command.\n";

const std::string rootHelp =
    "A longer description that spans multiple lines and likely contains\n"
    "examples and usage of using your application. For example:\n"
    "\n"
    "Use add to save a PostgreSQL server as a profile and load to pick a\n"
    "saved profile from a menu and open its dashboard. By default profiles\n"
    "are kept in ~/.quillmoor/hosts and the log in ~/.quillmoor/logs/log.\n"
    "\n" +
    rootUsage;

// The toggle flag is absent here because it belongs to the root alone: the rows expect `add -t`
// and `load --toggle` to be rejected, while --config is accepted after a subcommand and so is
// listed as global.
std::string subUsage(const std::string& name) {
    return "Usage:\n"
           "  quillmoor " +
           name +
           " [flags]\n"
           "\n"
           "Flags:\n"
           "  -h, --help   help for " +
           name +
           "\n"
           "\n"
           "Global Flags:\n" +
           configLine;
}

// The three lines after the blank one tell what the command does.
std::string subHelp(const std::string& name) {
    // Any name other than "add" gets the text for load, so another subcommand would need a branch
    // of its own.
    const std::string own =
        name == "add" ? "The form asks for the server's hostname, databaseName, username and\n"
                        "password; Save or Quit closes it. A form with all four filled in is saved\n"
                        "to ~/.quillmoor/hosts/<hostname> (by default), readable by you only.\n"
                      : "j/k or up/down move, l or enter loads, q or esc quits; the menu closes\n"
                        "by itself after about a minute. The chosen server opens in the dashboard,\n"
                        "or live with DASHBOARD=live or dashboard = \"live\" in the settings file.\n";
    // The chosen text already ends in a newline; the one added after it makes the blank line
    // before "Usage:".
    return "A longer description that spans multiple lines and likely contains examples\n"
           "and usage of using your command. For example:\n"
           "\n" +
           own + "\n" + subUsage(name);
}

// Not built with subUsage("help"), since the usage line here has an extra "[command]" before
// "[flags]".
const std::string helpUsage =
    "Usage:\n"
    "  quillmoor help [command] [flags]\n"
    "\n"
    "Flags:\n"
    "  -h, --help   help for help\n"
    "\n"
    "Global Flags:\n" +
    configLine;

const std::string helpHelp =
    "Help provides help for any command in the application.\n"
    "Simply type quillmoor help [path to command] for full details.\n"
    "\n" +
    helpUsage;

// A message with suggestions ends in a newline itself, so the newline added here then gives a
// blank line before "Run"; a plain message is followed by "Run" on the next line.
std::string unknownCommand(const std::string& message) {
    return "Error: " + message + "\nRun 'quillmoor --help' for usage.\n";
}

// The usage block brings its own final newline, so the report ends with an empty line.
std::string flagError(const std::string& message, const std::string& usage) {
    return "Error: " + message + "\n" + usage + "\n";
}

// What the home directory must hold after the run: nothing at all, the workspace with its seed
// settings file, or the workspace directories without that file.
enum class Workspace { untouched, created, createdWithoutSeed };

// Rows fill these fields by position. The two stream texts have the same type, so swapping them
// compiles and shows up only as a failing comparison.
struct CliCase {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
    Workspace workspace;
};

// Brackets keep argument boundaries visible in a failure trace: {"--config", "f"} reads `quillmoor
// [--config] [f]`, which a single argument containing a blank could not be mistaken for.
std::string shown(const std::vector<std::string>& args) {
    std::string s = "quillmoor";
    for (const auto& a : args) s += " [" + a + "]";
    return s;
}

TEST(ProcessCli, CommandLines) {
    using enum Workspace;
    // Both suggestion texts start with two newlines, which end the message line and leave a blank
    // one. The rows expect "Load" to suggest load alone, "lod" to suggest both commands, and "hlp"
    // to suggest nothing, not even help.
    const std::string suggestLoad = "\n\nDid you mean this?\n\tload\n";
    const std::string suggestBoth = "\n\nDid you mean this?\n\tadd\n\tload\n";
    // Rows with status 1 expect the message twice: bare with a newline on standard output, and
    // after "Error: " with further guidance on standard error. An unknown help topic differs, with
    // standard output empty and status 0.
    const CliCase cases[] = {
        // No subcommand, flags parse: the root's help screen, nothing set up.
        {{}, rootHelp, "", 0, untouched},
        {{"-t"}, rootHelp, "", 0, untouched},
        {{"--toggle=false"}, rootHelp, "", 0, untouched},
        {{"--config", "some/file"}, rootHelp, "", 0, untouched},
        {{"--", "add"}, rootHelp, "", 0, untouched},

        // --help / -h on a found command.
        {{"--help"}, rootHelp, "", 0, untouched},
        {{"-th"}, rootHelp, "", 0, untouched},
        {{"add", "--help"}, subHelp("add"), "", 0, untouched},
        {{"load", "-h"}, subHelp("load"), "", 0, untouched},
        {{"--config", "f", "load", "-h"}, subHelp("load"), "", 0, untouched},
        {{"help", "-h"}, helpHelp, "", 0, untouched},

        // help naming a command, or none: the settings are set up first.
        {{"help"}, rootHelp, "", 0, created},
        {{"help", "load"}, subHelp("load"), "", 0, created},
        {{"help", "add", "extra", "words"}, subHelp("add"), "", 0, created},
        {{"help", "help"}, helpHelp, "", 0, created},
        {{"--config", "some/file", "help"}, rootHelp, "", 0, createdWithoutSeed},
        {{"help", "--config", "some/file", "load"}, subHelp("load"), "", 0, createdWithoutSeed},

        // help naming nothing: reported on standard error, still status 0.
        {{"help", "nothing"}, "", "Unknown help topic [`nothing`]\n" + rootUsage, 0, created},
        {{"help", "Load", "x`y"}, "", "Unknown help topic [`Load` \"x`y\"]\n" + rootUsage, 0, created},

        // An unknown word at the root.
        {{"foo"},
         "unknown command \"foo\" for \"quillmoor\"\n",
         unknownCommand("unknown command \"foo\" for \"quillmoor\""),
         1,
         untouched},
        {{"Load"},
         "unknown command \"Load\" for \"quillmoor\"" + suggestLoad + "\n",
         unknownCommand("unknown command \"Load\" for \"quillmoor\"" + suggestLoad),
         1,
         untouched},
        {{"lod"},
         "unknown command \"lod\" for \"quillmoor\"" + suggestBoth + "\n",
         unknownCommand("unknown command \"lod\" for \"quillmoor\"" + suggestBoth),
         1,
         untouched},
        {{"hlp"},
         "unknown command \"hlp\" for \"quillmoor\"\n",
         unknownCommand("unknown command \"hlp\" for \"quillmoor\""),
         1,
         untouched},
        {{"-t", "foo", "--help"},
         "unknown command \"foo\" for \"quillmoor\"\n",
         unknownCommand("unknown command \"foo\" for \"quillmoor\""),
         1,
         untouched},
        {{"\x1b[0m"},
         "unknown command \"\\x1b[0m\" for \"quillmoor\"\n",
         unknownCommand("unknown command \"\\x1b[0m\" for \"quillmoor\""),
         1,
         untouched},

        // Flag errors: the message, the usage block of the command being run; they win over help.
        {{"add", "-t"},
         "unknown shorthand flag: 't' in -t\n",
         flagError("unknown shorthand flag: 't' in -t", subUsage("add")),
         1,
         untouched},
        {{"load", "--toggle"},
         "unknown flag: --toggle\n",
         flagError("unknown flag: --toggle", subUsage("load")),
         1,
         untouched},
        {{"add", "--help", "--toggle=true"},
         "unknown flag: --toggle\n",
         flagError("unknown flag: --toggle", subUsage("add")),
         1,
         untouched},
        {{"--config"},
         "flag needs an argument: --config\n",
         flagError("flag needs an argument: --config", rootUsage),
         1,
         untouched},
        {{"load", "--config"},
         "flag needs an argument: --config\n",
         flagError("flag needs an argument: --config", subUsage("load")),
         1,
         untouched},
        {{"---toggle"},
         "bad flag syntax: ---toggle\n",
         flagError("bad flag syntax: ---toggle", rootUsage),
         1,
         untouched},
        {{"add", "--=x"},
         "bad flag syntax: --=x\n",
         flagError("bad flag syntax: --=x", subUsage("add")),
         1,
         untouched},
        {{"--toggle=maybe"},
         "invalid argument \"maybe\" for \"-t, --toggle\" flag: invalid syntax\n",
         flagError("invalid argument \"maybe\" for \"-t, --toggle\" flag: invalid syntax", rootUsage),
         1,
         untouched},
        {{"-h", "-t=no"},
         "invalid argument \"no\" for \"-t, --toggle\" flag: invalid syntax\n",
         flagError("invalid argument \"no\" for \"-t, --toggle\" flag: invalid syntax", rootUsage),
         1,
         untouched},
        {{"help", "--bogus", "load"},
         "unknown flag: --bogus\n",
         flagError("unknown flag: --bogus", helpUsage),
         1,
         untouched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(shown(c.args));
        // A new home for each row; with a shared one, the workspace made by a `help` row would
        // make later untouched rows fail.
        TempDir home;
        ProcessSpec launch;
        launch.args = c.args;
        launch.env = baseEnv(home.path());
        ProcessResult r = runQuillmoor(launch);
        // These checks do not stop the test, so one run reports all the streams and rows that
        // differ.
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        // The whole home must be empty, so a stray file outside the workspace fails the row too.
        if (c.workspace == untouched) {
            EXPECT_EQ(listDir(home.path()), std::vector<std::string>{});
        } else {
            // The listings are compared whole: an additional entry is as much a failure as an
            // absent directory.
            EXPECT_EQ(listDir(home.path()), std::vector<std::string>{".quillmoor"});
            EXPECT_EQ(listDir(home.path() + "/.quillmoor"),
                      (std::vector<std::string>{"config", "hosts", "logs", "query"}));
            // The seed settings file is skipped when --config names a file, which shows the
            // parser handed the value over.
            bool seeded = readFile(home.path() + "/.quillmoor/config/config.toml").has_value();
            // Comparing two truth values checks both directions: the seed must exist for created
            // and must be absent for createdWithoutSeed.
            EXPECT_EQ(seeded, c.workspace == created);
        }
    }
}

}  // namespace
}  // namespace quillmoor::testing
