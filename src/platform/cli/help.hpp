// Help screens and usage blocks of commands.
#pragma once

#include <string>
#include <vector>

#include "platform/cli/command.hpp"

namespace quillmoor::platform::cli {

/// One line per flag, sorted by long name, help texts aligned three blanks after the longest
/// name column; trailing white space of the whole section removed.
std::string flagLines(std::vector<Flag*> flags);

/// "Usage:" with the use lines, the list of subcommands, the own and inherited flags and the
/// pointer to further help; ends with a newline.
std::string usageBlock(const Command& command);

/// The long description (or else the short one), an empty line, then the usage block.
std::string helpScreen(const Command& command);

}  // namespace quillmoor::platform::cli
