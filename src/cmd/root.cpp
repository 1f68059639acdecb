// The command tree and the entry operation.
#include "cmd/root.hpp"

#include <vector>

#include "cmd/add_command.hpp"
#include "cmd/chooser.hpp"
#include "cmd/command_texts.hpp"
#include "cmd/config.hpp"
#include "cmd/load_command.hpp"
#include "platform/cli/execute.hpp"
#include "platform/sys/exit.hpp"

namespace quillmoor::cmd {

namespace cli = platform::cli;

namespace {

// Declared for the root and stored, but nothing reads it yet.
bool toggleFlagValue = false;

// Start-up registration, in the order the rest of the program relies on: the chooser's colours
// first, whatever command follows; then the tree, the hook and the flags.
void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    setupChooserStyles();
    rootCmd().addCommand(addCmd());
    rootCmd().addCommand(loadCmd());
    cli::onInitialize(initConfig);
    rootCmd().persistentFlags().addText("config", 0, &configFlagValue(), "",
                                        "config file (default is $HOME/.quillmoor.toml)");
    rootCmd().localFlags().addBool("toggle", U't', &toggleFlagValue, false, "Help message for toggle");
}

}  // namespace

const std::string& cfgFile() { return configFlagValue(); }

cli::Command& rootCmd() {
    static cli::Command command("quillmoor", "A brief description of your application", rootLong);
    return command;
}

void Execute(int argc, char** argv) {
    setUp();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    if (auto error = cli::execute(rootCmd(), args)) {
        platform::sys::messageLine(*error);
        platform::sys::exitProcess(1);
    }
}

}  // namespace quillmoor::cmd
