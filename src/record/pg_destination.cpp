// A PostgreSQL database that recordings are copied into, read from a connection string.
#include "record/pg_destination.hpp"

#include "database/masking.hpp"
#include "platform/pg/conninfo.hpp"
#include "platform/pg/libpq.hpp"

namespace quillmoor::record {

platform::sys::Result<PgDestination> PgDestination::parse(std::string_view conninfo) {
    using R = platform::sys::Result<PgDestination>;
    auto lib = platform::pg::libpq();
    if (!lib) return R::failure(lib.error());
    // The client's own reason names the part it could not read, which may be the password.
    auto parsed = platform::pg::parseConnInfo(*lib.value(), conninfo);
    if (!parsed)
        return R::failure(
            "the connection string cannot be read (a keyword=value list or a postgresql:// URI)");
    PgDestination out;
    out.conninfo_ = std::string(conninfo);
    for (const auto& [keyword, value] : parsed.value()) {
        if (keyword == "password") out.password_ = value;
        if (keyword == "connect_timeout") out.timeoutGiven_ = true;
        if (keyword == "application_name") out.nameGiven_ = true;
    }
    for (const char* shown : {"host", "hostaddr", "port", "dbname", "user"})
        for (const auto& [keyword, value] : parsed.value())
            // A password that is the user's or the database's name too is still the password.
            if (keyword == shown)
                out.description_ += (out.description_.empty() ? "" : " ") + keyword + "=" +
                                    database::maskValue(value, out.password_);
    if (out.description_.empty()) out.description_ = "the default database";
    return R::success(std::move(out));
}

platform::pg::ConnectSettings PgDestination::settings() const {
    platform::pg::ConnectSettings s;
    s.conninfo = conninfo_;
    s.extra = {{"client_encoding", "UTF8"}};
    if (!nameGiven_) s.extra.emplace_back("application_name", "quillmoor recording");
    if (!timeoutGiven_) s.extra.emplace_back("connect_timeout", "10");
    return s;
}

std::string PgDestination::mask(std::string text) const {
    return database::maskSecret(std::move(text), password_);
}

}  // namespace quillmoor::record
