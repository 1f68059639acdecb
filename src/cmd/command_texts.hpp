// The descriptions that the add and load command records share.
#pragma once

namespace quillmoor::cmd {

/// Short description of a subcommand, shown in the root's command list.
inline constexpr const char* subcommandShort = "A brief description of your command";

/// Long description of a subcommand, shown at the top of its help screen.
inline constexpr const char* subcommandLong =
    "A longer description that spans multiple lines and likely contains examples\n"
    "and usage of using your command. For example:\n"
    "\n"
    "Tell here what the command does, which words and flags it\n"
    "takes and what it leaves behind, so that a user can run it\n"
    "correctly from this screen alone.";

}  // namespace quillmoor::cmd
