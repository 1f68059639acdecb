// The load command record.
#include "cmd/load_command.hpp"

#include "cmd/command_texts.hpp"
#include "cmd/load.hpp"

namespace quillmoor::cmd {

platform::cli::Command& loadCmd() {
    // Being a function-local static, the record is built on the first call, and later callers
    // share that one object.
    static platform::cli::Command command(
        "load", subcommandShort, loadLong,
        [](platform::cli::Command&, const std::vector<std::string>&) { runLoad(); });
    return command;
}

}  // namespace quillmoor::cmd
