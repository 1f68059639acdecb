// The workspace under the home directory and the settings store's set-up.
#pragma once

#include <string>

namespace quillmoor::cmd {

/// The initialisation hook run before an action: workspace, defaults, environment, seed file,
/// optional settings file.
void initConfig();

/// Creates whatever part of the workspace is missing.
void directoryInit();

/// Creates one directory and its missing parents, or ends the process.
void createConfigDirectory(const std::string& path);

}  // namespace quillmoor::cmd
