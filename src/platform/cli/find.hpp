// Finding the command a command line names, and suggesting names for an unknown word.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cli/command.hpp"

namespace quillmoor::platform::cli {

/// Where a walk down the tree ended.
struct Found {
    Command* command;               ///< the deepest command the words name
    std::vector<std::string> args;  ///< the words less the command names, for flag parsing
    /// The first word left at the root when the root has subcommands: it names no command.
    std::optional<std::string> unknown;
};

/// Walks from `root` along the words that are not flags: each that exactly names a subcommand of
/// the command reached so far moves one level down and is removed. A flag that takes a value
/// and is written without "=" hides the word after it; "--" ends the walk.
Found findCommand(Command& root, const std::vector<std::string>& args);

/// The subcommands of `root` (never the built-in help) whose names are at most two single-
/// character edits from `word` or start with it, both compared in lower case; in the order they
/// were added.
std::vector<std::string> suggestionsFor(const Command& root, std::string_view word);

/// Single-character insertions, deletions and substitutions that turn `a` into `b`, counted
/// over characters (not bytes).
std::size_t editDistance(std::u32string_view a, std::u32string_view b);

/// "unknown command "word" for "root"", followed by the suggestion lines when there are some.
std::string unknownCommandMessage(const Command& root, std::string_view word);

}  // namespace quillmoor::platform::cli
