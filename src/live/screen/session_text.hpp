// How a session's client and kind read in the sessions table and the detail box.
#pragma once

#include <string>

#include "monitor/snapshot.hpp"

namespace quillmoor::live::screen {

/// Where the session's client is, made safe to show: "10.0.0.7:53122", "[::1]:53122", a host name
/// and port when the server resolved one, "local" for a Unix socket, "hidden" for a session this
/// role may not see, and empty for a process without a client.
std::string clientText(const monitor::Backend& b);

/// What kind of process it is: "client backend", or the type the server names.
std::string backendTypeText(const monitor::Backend& b);

}  // namespace quillmoor::live::screen
