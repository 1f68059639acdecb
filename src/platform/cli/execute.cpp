// Running a command tree over a command line: dispatch, error reports and the built-in help.
#include "platform/cli/execute.hpp"

#include <memory>

#include "platform/cli/find.hpp"
#include "platform/cli/help.hpp"
#include "platform/cli/parse.hpp"
#include "platform/sys/exit.hpp"
#include "platform/text/quote.hpp"

namespace quillmoor::platform::cli {

namespace {

// The list is built on the first call, so a static initialiser in another file can register a hook
// before main starts.
std::vector<Hook>& processHooks() {
    static std::vector<Hook> hooks;
    return hooks;
}

// The help command shows the help screen of the command its words name, from the root down.
std::unique_ptr<Command> makeHelpCommand(Command& root, const Streams& streams) {
    std::string longDesc = "Help provides help for any command in the application.\nSimply type " +
                           root.name() + " help [path to command] for full details.";
    // The closure takes `root` by reference, because the tree under `root` holds the help command,
    // but it copies `streams`: the help command stays in the tree after execute() returns, when
    // the caller's streams may be gone.
    auto action = [&root, streams](Command&, const std::vector<std::string>& words) {
        Found found = findCommand(root, words);
        if (found.unknown) {
            streams.err("Unknown help topic " + text::backQuoteList(words) + "\n");
            // This run has declared --help on the help command, not on the root, so the root needs
            // its own before its usage can list it.
            root.ensureHelpFlag();
            streams.err(usageBlock(root));
            return;
        }
        found.command->ensureHelpFlag();
        streams.out(helpScreen(*found.command));
    };
    return std::make_unique<Command>("help [command]", "Help about any command", std::move(longDesc),
                                     std::move(action));
}

}  // namespace

Streams Streams::standard() {
    return Streams{[](std::string_view s) { sys::writeAll(1, s); },
                   [](std::string_view s) { sys::writeAll(2, s); }};
}

void onInitialize(Hook hook) { processHooks().push_back(std::move(hook)); }

std::optional<std::string> execute(Command& root, const std::vector<std::string>& args,
                                   const std::vector<Hook>& hooks, const Streams& streams) {
    // A fresh help command each run, so the tree holds exactly one whatever ran before.
    root.setBuiltinHelp(nullptr);
    if (!root.commands().empty()) root.setBuiltinHelp(makeHelpCommand(root, streams));

    // An unknown word is reported before any flag is parsed, so `foo --nope` complains about foo
    // alone.
    Found found = findCommand(root, args);
    if (found.unknown) {
        std::string message = unknownCommandMessage(root, *found.unknown);
        streams.err("Error: " + message + "\nRun '" + root.path() + " --help' for usage.\n");
        return message;
    }

    Command& command = *found.command;
    // The flag must exist before parsing, or --help would be refused as unknown.
    command.ensureHelpFlag();
    auto words = parseFlags(command, found.args);
    if (!words) {
        streams.err("Error: " + words.error() + "\n" + usageBlock(command) + "\n");
        return words.error();
    }
    // Help is looked at after parsing, so a bad flag wins over --help. Showing help returns before
    // the hooks.
    if (command.helpRequested() || !command.hasAction()) {
        streams.out(helpScreen(command));
        return std::nullopt;
    }
    // Hooks run after parsing, so they see the values the flags were given.
    for (const Hook& hook : hooks) hook();
    command.run(words.value());
    return std::nullopt;
}

std::optional<std::string> execute(Command& root, const std::vector<std::string>& args) {
    return execute(root, args, processHooks(), Streams::standard());
}

}  // namespace quillmoor::platform::cli
