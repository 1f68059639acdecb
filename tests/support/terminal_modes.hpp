// Opening pseudo-terminals and comparing terminal modes, for tests that watch a terminal change.
#pragma once

#include <termios.h>

#include <string>

namespace quillmoor::testing {

/// True when two sets of terminal modes agree on flags and control characters.
bool sameModes(const termios& a, const termios& b);

/// The modes a freshly made pseudo-terminal starts with.
termios freshPtyModes();

/// Opens the master side of a new pseudo-terminal (close-on-exec, no controlling terminal) and
/// gives the path of its slave side; throws when the system has none to give.
int openPtyMaster(std::string& slavePath);

}  // namespace quillmoor::testing
