// How the header names the way a connection reached its server: encryption, verification, pooler.
#include "database/link.hpp"

namespace quillmoor::database {

std::string linkText(const model::HostDetails& profile, const std::optional<platform::pg::LinkFacts>& facts) {
    if (!profile.Options || !facts) return "";
    std::string text;
    if (!facts->encrypted) {
        text = "not encrypted";
    } else {
        // A connection that was made at all in a verifying mode passed the client's checks.
        const std::string& mode = profile.Options->SslMode;
        const std::string tls = facts->protocol.empty() ? "TLS" : facts->protocol;
        if (mode == "verify-full")
            text = tls + " verified";
        else if (mode == "verify-ca")
            text = tls + " CA verified";
        else
            text = tls + " not verified";
    }
    if (facts->pooled) text += ", via a pooler";
    return text;
}

}  // namespace quillmoor::database
