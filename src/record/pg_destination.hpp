// A PostgreSQL database that recordings are copied into, read from a connection string: what
// to connect with, how to name it in a message, and its password kept out of every message.
#pragma once

#include <string>
#include <string_view>

#include "platform/pg/connection.hpp"
#include "platform/sys/result.hpp"

namespace quillmoor::record {

/// A connection string read once. Its password (when it carries one) is never shown: describe()
/// leaves it out and mask() hides it in any other text.
class PgDestination {
public:
    /// Reads a keyword/value connection string or a postgres:// URI as the client does. A string
    /// the client cannot read is refused without quoting it, since the part it would quote may be
    /// the password.
    static platform::sys::Result<PgDestination> parse(std::string_view conninfo);

    /// How to connect: the string itself, the client encoding fixed to UTF-8 (every copied text
    /// is), and unless the string gives them a connect time-out of 10 s and an application name
    /// that says what the connection is for.
    platform::pg::ConnectSettings settings() const;
    /// The destination as a message names it: its host, port, database and user as given, in
    /// that order ("host=db1 port=5433 dbname=history user=rec"), or "the default database"
    /// when the string names none of them.
    const std::string& describe() const { return description_; }
    /// The text with the password masked wherever it stands as a value.
    std::string mask(std::string text) const;

private:
    std::string conninfo_, password_, description_;
    bool timeoutGiven_ = false, nameGiven_ = false;
};

}  // namespace quillmoor::record
