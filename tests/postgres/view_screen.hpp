// Reading the program's screen under tmux: waiting for what it should show, and finding the rows
// of its tables.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tmux.hpp"

namespace quillmoor::testing {

/// Captures the screen until `ok` holds of it; false after `timeoutMs`.
bool waitScreen(TmuxSession& tmux, const std::function<bool(const std::string&)>& ok, int timeoutMs = 10000);

/// The lines of a captured screen, the last one too when it has no newline.
std::vector<std::string> splitLines(const std::string& s);

/// The screen line of the sessions table that starts with this pid (after any marks), or empty.
std::string rowOf(const std::string& screen, std::int64_t pid);

}  // namespace quillmoor::testing
