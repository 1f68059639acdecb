// The workspace under the home directory and the settings store's set-up.
#pragma once

#include <string>

namespace quillmoor::cmd {

/// The initialisation hook run before an action: workspace, defaults, environment, seed file,
/// optional settings file.
void initConfig();

/// Creates whatever part of the workspace is missing; gives the workspace's path.
std::string directoryInit();

/// Where the --config flag's value is kept: the root command binds the flag to it, and
/// initConfig reads it through cfgFile.
std::string& configFlagValue();

/// Creates one directory and its missing parents, or ends the process.
void createConfigDirectory(const std::string& path);

}  // namespace quillmoor::cmd
