// The opening every sampling statement shares: its own time-out, a fixed search path, hex bytes.
#pragma once

#include <chrono>
#include <string>

namespace quillmoor::monitor {

/// The text every sampling statement starts with. The string runs as one implicit transaction,
/// so both settings (made local to it) end with it and never stay on a pooled connection; one
/// statement makes both, and the time-out holds from the next statement on. The fixed search path
/// keeps objects of the role's own schemas from standing in for the catalog's views and
/// functions; the setting function itself is named with its schema, as the path is not yet fixed
/// for it. Text that comes as bytes is read in the hex form, whatever the role's own setting.
std::string prologue(std::chrono::milliseconds statementTimeout);

}  // namespace quillmoor::monitor
