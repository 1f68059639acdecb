// The database client: a handle on one server made from a host profile, and its monitoring queries.
#include "database/database.hpp"

#include <cstdlib>

#include "database/queries.hpp"
#include "logger/writer.hpp"
#include "platform/pg/conninfo.hpp"
#include "platform/sys/exit.hpp"

namespace quillmoor::database {
namespace sys = platform::sys;
namespace pg = platform::pg;

namespace {

std::string extendedConnectionString(const model::HostDetails& profile,
                                     const model::ConnectionOptions& options) {
    std::string out = "host=" + pg::quoteConnValue(profile.Hostname) +
                      " port=" + std::to_string(options.Port) +
                      " user=" + pg::quoteConnValue(profile.Username);
    // Without a password keyword the client looks one up in its password file (~/.pgpass or
    // PGPASSFILE), so the secret need not sit in the profile.
    if (!profile.Secret.empty()) out += " password=" + pg::quoteConnValue(profile.Secret);
    out += " dbname=" + pg::quoteConnValue(profile.DatabaseName) +
           " sslmode=" + pg::quoteConnValue(options.SslMode);
    const auto optional = [&out](const char* keyword, const std::string& value) {
        if (!value.empty()) out += std::string(" ") + keyword + "=" + pg::quoteConnValue(value);
    };
    optional("sslrootcert", options.SslRootCert);
    optional("sslcert", options.SslCert);
    optional("sslkey", options.SslKey);
    if (options.ConnectTimeout) out += " connect_timeout=" + std::to_string(*options.ConnectTimeout);
    // An administrator looking at pg_stat_activity can tell the monitor's sessions apart.
    out += " application_name=quillmoor";
    return out;
}

}  // namespace

std::string connectionString(const model::HostDetails& profile) {
    if (profile.Options) return extendedConnectionString(profile, *profile.Options);
    return "host=" + pg::quoteConnValue(profile.Hostname) +
           " port=5432 user=" + pg::quoteConnValue(profile.Username) +
           " password=" + pg::quoteConnValue(profile.Secret) +
           " dbname=" + pg::quoteConnValue(profile.DatabaseName) + " sslmode=disable";
}

pg::Params startupParams() {
    // Handed over as separate keywords rather than inside the string, where one more level of
    // backslashes would be consumed; the backslash keeps the blank inside the DateStyle value.
    return {{"client_encoding", "UTF8"}, {"options", "-c DateStyle=ISO,\\ MDY -c extra_float_digits=2"}};
}

std::string Database::masked(std::string text) const { return maskSecret(std::move(text), secret_); }

sys::Result<std::vector<model::Session>> Database::UserSessions() {
    auto sessions = userSessions([this](std::string_view sql) { return conn_->exec(sql); });
    if (!sessions) return sys::Result<std::vector<model::Session>>::failure(masked(sessions.error()));
    return sessions;
}

sys::Result<model::Guage> Database::ConnUse() {
    auto gauge = connUse([this](std::string_view sql) { return conn_->exec(sql); });
    if (!gauge) return sys::Result<model::Guage>::failure(masked(gauge.error()));
    return gauge;
}

Database New(const model::HostDetails& profile) {
    // The record's own reporter exists before anything can fail; it serves only the report below.
    logger::Writer log;
    log.setThreshold(logger::Level::Info);
    // The client sends PGDATESTYLE as a start-up parameter of its own, which the server applies
    // after the options keyword, so it would beat the date style every connection asks for (and
    // a value the server rejects would refuse every login). No keyword overrides it; it goes
    // before any connection is made. PGOPTIONS and PGCLIENTENCODING only fill keywords that
    // the start-up settings set anyway; PGTZ changes no value this program reads.
    ::unsetenv("PGDATESTYLE");
    // Extended profiles ask each new connection how it reached the server, for the header.
    auto pool = pg::Pool::create(
        pg::ConnectSettings{connectionString(profile), startupParams(), profile.Options.has_value()});
    if (!pool) {
        // The host is a value of its own here, outside any quotes.
        log.log(logger::Level::Fatal, "database.new: Cannot establish connection to " +
                                          maskValue(profile.Hostname, profile.Secret) + ": " +
                                          maskSecret(pool.error(), profile.Secret));
        sys::exitProcess(1);
    }
    return Database(std::move(pool).value(), profile.Secret);
}

}  // namespace quillmoor::database
