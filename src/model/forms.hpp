// The host profile record.
#pragma once

#include <optional>
#include <string>

namespace quillmoor::model {

/// How to reach a server beyond the four basic fields. Present only on profiles read or made with
/// extended profiles switched on; the defaults are what a profile without the key gets.
struct ConnectionOptions {
    int Port = 5432;                    ///< TCP port, or the socket file's number in a socket directory
    std::string SslMode = "prefer";     ///< disable, allow, prefer, require, verify-ca or verify-full
    std::string SslRootCert;            ///< CA certificates file; empty: the client's default
    std::string SslCert;                ///< client certificate file; empty: none given
    std::string SslKey;                 ///< client key file; empty: none given
    std::optional<int> ConnectTimeout;  ///< seconds; none: the client's default

    bool operator==(const ConnectionOptions&) const = default;
};

/// One host profile: how to reach one PostgreSQL database. JSON keys "secret", "hostname",
/// "databaseName", "username".
struct HostDetails {
    std::string Secret;        ///< the database user's password
    std::string Hostname;      ///< server host name or address; also the profile's file name
    std::string DatabaseName;  ///< the database to open
    std::string Username;      ///< the database user
    /// Set only for extended profiles; without it the profile connects exactly as it always has.
    std::optional<ConnectionOptions> Options{};

    bool operator==(const HostDetails&) const = default;
};

}  // namespace quillmoor::model
