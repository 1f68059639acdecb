// How a profile's address is written for people: the host, and its port when not the default.
#include "profile/address.hpp"

#include "model/forms.hpp"

namespace quillmoor::profile {

std::string hostWithPort(const std::string& host, int port) {
    if (port == model::ConnectionOptions{}.Port) return host;
    const std::string shown = host.find(':') == std::string::npos ? host : "[" + host + "]";
    return shown + ":" + std::to_string(port);
}

}  // namespace quillmoor::profile
