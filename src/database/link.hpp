// How the header names the way a connection reached its server: encryption, verification, pooler.
#pragma once

#include <optional>
#include <string>

#include "model/forms.hpp"
#include "platform/pg/connection.hpp"

namespace quillmoor::database {

/// The words for a connection made from `profile` that reached its server as `facts` say:
/// "TLSv1.3 verified" (certificate and host name checked), "TLSv1.3 CA verified" (certificate
/// only), "TLSv1.3 not verified", or "not encrypted", followed by ", via a pooler" when one
/// stands between. Empty for a profile without Options, and before any connection was made.
std::string linkText(const model::HostDetails& profile, const std::optional<platform::pg::LinkFacts>& facts);

}  // namespace quillmoor::database
