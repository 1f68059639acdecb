// Running a command tree over a command line: dispatch, error reports and the built-in help.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cli/command.hpp"

namespace quillmoor::platform::cli {

/// An initialisation hook: run before the action of the command being executed.
using Hook = std::function<void()>;

/// Where help screens (out) and error reports (err) go.
struct Streams {
    std::function<void(std::string_view)> out;
    std::function<void(std::string_view)> err;
    /// Standard output and standard error, written at once.
    static Streams standard();
};

/// Appends a hook to the process-wide list that execute(root, args) runs.
void onInitialize(Hook hook);

/// Runs the tree: adds the built-in help command under `root`, finds the command the words name,
/// parses its flags, then shows its help screen (on --help, or when it has no action) or runs the
/// hooks in order and its action. A failure is reported on `streams.err` and its message
/// returned; nothing is returned when the run went through.
std::optional<std::string> execute(Command& root, const std::vector<std::string>& args,
                                   const std::vector<Hook>& hooks, const Streams& streams);

/// execute() with the hooks given to onInitialize() and the standard streams.
std::optional<std::string> execute(Command& root, const std::vector<std::string>& args);

}  // namespace quillmoor::platform::cli
