// Keeping the profile's password out of the client's error texts without mangling them.
#pragma once

#include <string>

namespace quillmoor::database {

/// The mask that stands where the password was.
inline constexpr const char* secretMask = "********";

/// The text with `secret` masked wherever it stands as a value, and nowhere else:
/// - inside quotes that hold exactly the secret: "…" and '…', also with the quote doubled or
///   backslashed inside, as servers and connection strings write values;
/// - after "password=", as a connection string would show it;
/// - inside any double-quoted value (a user, database, host or file name, an echoed
///   connection string), where the secret is a whole token of the value;
/// - anywhere as a whole token, unless the secret is made only of letters and blanks:
///   such a secret may be the message's own words ("password authentication failed"), which
///   stay as they are.
/// A whole token does not continue a word (letters, digits, '_' or non-ASCII bytes) on either
/// side, so a mask never lands inside a word. An empty secret masks nothing.
std::string maskSecret(std::string text, const std::string& secret);

/// A value shown on its own (say, a host name in a report) masked as if it stood in double quotes.
std::string maskValue(const std::string& value, const std::string& secret);

}  // namespace quillmoor::database
