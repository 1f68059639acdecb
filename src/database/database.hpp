// The database client: a handle on one server made from a host profile, and its monitoring queries.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "database/masking.hpp"
#include "model/forms.hpp"
#include "model/monitoring.hpp"
#include "platform/pg/connection.hpp"
#include "platform/pg/pool.hpp"
#include "platform/sys/result.hpp"

namespace quillmoor::database {

/// The keyword/value connection string for a profile: host, port 5432, user, password, dbname and
/// sslmode=disable, in this order, the four profile values quoted. A profile with Options gets
/// its port and TLS mode instead, no password keyword when the password is empty, the TLS files
/// and connect time-out it names, and application_name=quillmoor.
std::string connectionString(const model::HostDetails& profile);

/// The session settings every connection asks for at start-up, applied after the connection string.
platform::pg::Params startupParams();

/// A handle on one server. Connections are opened only when a statement needs one and are kept
/// for reuse; the handle may be used from several threads at once. Movable; a moved-from handle
/// must not be used.
class Database {
public:
    /// Open sessions per database user, in the order the server sends them; one info entry is
    /// recorded per row read. The error is the client's, with the password masked.
    platform::sys::Result<std::vector<model::Session>> UserSessions();

    /// Connections in use and the server's connection limit.
    platform::sys::Result<model::Guage> ConnUse();

    /// The connection pool behind the handle.
    platform::pg::Pool& conn() { return *conn_; }

    /// A client error text as it may be shown or recorded: the profile's password masked where
    /// it stands as a value (see maskSecret), the rest of the text unchanged.
    std::string masked(std::string text) const;

private:
    friend Database New(const model::HostDetails& profile);
    Database(std::unique_ptr<platform::pg::Pool> pool, std::string secret)
        : conn_(std::move(pool)), secret_(std::move(secret)) {}

    std::unique_ptr<platform::pg::Pool> conn_;
    std::string secret_;
};

/// Makes the handle for a profile without connecting or checking anything on the server. When the
/// handle itself cannot be made, writes a fatal report on standard error and ends the process
/// with status 1. Removes PGDATESTYLE from the process environment (see startupParams), so it must
/// be called while no other thread reads the environment.
Database New(const model::HostDetails& profile);

}  // namespace quillmoor::database
