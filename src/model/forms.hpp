// The host profile record.
#pragma once

#include <string>

namespace quillmoor::model {

/// One host profile: how to reach one PostgreSQL database. JSON keys "secret", "hostname",
/// "databaseName", "username".
struct HostDetails {
    std::string Secret;        ///< the database user's password
    std::string Hostname;      ///< server host name or address; also the profile's file name
    std::string DatabaseName;  ///< the database to open
    std::string Username;      ///< the database user

    bool operator==(const HostDetails&) const = default;
};

}  // namespace quillmoor::model
