// How a profile's address is written for people: the host, and its port when not the default.
#pragma once

#include <string>

namespace quillmoor::profile {

/// The host alone for the default port 5432, else "host:port"; a host holding a ":" (an IPv6
/// address) is put in brackets first, so "[::1]:6543" cannot be misread.
std::string hostWithPort(const std::string& host, int port);

}  // namespace quillmoor::profile
