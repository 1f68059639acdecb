// The add command record.
#include "cmd/add_command.hpp"

#include "cmd/add.hpp"

namespace quillmoor::cmd {

platform::cli::Command& addCmd() {
    static platform::cli::Command command(
        "add", "A brief description of your command",
        "A longer description that spans multiple lines and likely contains examples\n"
        "and usage of using your command. For example:\n"
        "\n"
        "Tell here what the command does, which words and flags it\n"
        "takes and what it leaves behind, so that a user can run it\n"
        "correctly from this screen alone.",
        [](platform::cli::Command&, const std::vector<std::string>&) { loadForm(); });
    return command;
}

}  // namespace quillmoor::cmd
