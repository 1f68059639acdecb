// How a session's client and kind read in the sessions table and the detail box.
#include "live/screen/session_text.hpp"

#include "platform/text/display.hpp"

namespace quillmoor::live::screen {

std::string clientText(const monitor::Backend& b) {
    if (!b.clientPort) return monitor::isClientBackend(b) ? "hidden" : "";
    if (*b.clientPort < 0) return "local";
    const std::string host = platform::text::displaySafe(b.client);
    // An IPv6 address holds colons of its own: brackets keep the port apart from it. A host name
    // never holds one.
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(*b.clientPort);
}

std::string backendTypeText(const monitor::Backend& b) {
    return monitor::isClientBackend(b) ? "client backend" : platform::text::displaySafe(b.backendType);
}

}  // namespace quillmoor::live::screen
