// The add command record.
#include "cmd/add_command.hpp"

#include "cmd/add.hpp"
#include "cmd/command_texts.hpp"

namespace quillmoor::cmd {

platform::cli::Command& addCmd() {
    // Built on the first call and kept for the whole run, so each caller gets the same object.
    static platform::cli::Command command(
        "add", subcommandShort, addLong,
        [](platform::cli::Command&, const std::vector<std::string>&) { loadForm(); });
    return command;
}

}  // namespace quillmoor::cmd
