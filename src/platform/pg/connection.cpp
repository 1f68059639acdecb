// One client connection to a server, closed exactly once.
#include "platform/pg/connection.hpp"

#include <memory>
#include <set>

#include "platform/pg/conninfo.hpp"
#include "platform/pg/libpq.hpp"

namespace quillmoor::platform::pg {
namespace {

std::string trimmed(const char* message) {
    std::string text = message == nullptr ? "" : message;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

bool holdsNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// The C arrays that PQconnectdbParams wants: the string first, expanded as connection settings,
// then the extra keywords, which the client applies after it.
struct ParamArrays {
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    explicit ParamArrays(const ConnectSettings& settings) {
        keywords.push_back("dbname");
        values.push_back(settings.conninfo.c_str());
        for (const auto& [keyword, value] : settings.extra) {
            keywords.push_back(keyword.c_str());
            values.push_back(value.c_str());
        }
        keywords.push_back(nullptr);
        values.push_back(nullptr);
    }
};

}  // namespace

sys::Result<bool> validate(const Libpq& lib, const ConnectSettings& settings) {
    using R = sys::Result<bool>;
    // A NUL byte would silently cut the text short when it is handed to the client.
    if (holdsNul(settings.conninfo)) return R::failure("connection string holds a NUL byte");
    for (const auto& [keyword, value] : settings.extra)
        if (holdsNul(keyword) || holdsNul(value)) return R::failure("connection keyword holds a NUL byte");

    auto parsed = parseConnInfo(lib, settings.conninfo);
    if (!parsed) return R::failure(parsed.error());

    std::unique_ptr<PQconninfoOption, decltype(lib.PQconninfoFree)> known(lib.PQconndefaults(),
                                                                          lib.PQconninfoFree);
    if (!known) return R::failure("out of memory");
    std::set<std::string, std::less<>> names;
    for (const PQconninfoOption* o = known.get(); o->keyword != nullptr; ++o) names.insert(o->keyword);
    for (const auto& [keyword, value] : settings.extra)
        if (names.find(keyword) == names.end())
            return R::failure("invalid connection option \"" + keyword + "\"");
    return R::success(true);
}

sys::Result<Connection> Connection::open(const ConnectSettings& settings) {
    auto lib = libpq();
    if (!lib) return sys::Result<Connection>::failure(lib.error());
    return open(*lib.value(), settings);
}

sys::Result<Connection> Connection::open(const Libpq& lib, const ConnectSettings& settings) {
    using R = sys::Result<Connection>;
    auto valid = validate(lib, settings);
    if (!valid) return R::failure(valid.error());
    return openValidated(lib, settings);
}

sys::Result<Connection> Connection::openValidated(const Libpq& lib, const ConnectSettings& settings) {
    using R = sys::Result<Connection>;
    ParamArrays arrays(settings);
    PGconn* raw = lib.PQconnectdbParams(arrays.keywords.data(), arrays.values.data(), 1);
    if (raw == nullptr) return R::failure("out of memory");
    Connection conn(lib, raw);
    if (lib.PQstatus(raw) != CONNECTION_OK) return R::failure(trimmed(lib.PQerrorMessage(raw)));
    return R::success(std::move(conn));
}

Connection::~Connection() {
    if (conn_ != nullptr) lib_->PQfinish(conn_);
}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        if (conn_ != nullptr) lib_->PQfinish(conn_);
        lib_ = other.lib_;
        conn_ = std::exchange(other.conn_, nullptr);
    }
    return *this;
}

sys::Result<QueryResult> Connection::exec(std::string_view sql) {
    using R = sys::Result<QueryResult>;
    if (holdsNul(sql)) return R::failure("statement holds a NUL byte");
    const std::string statement(sql);
    PGresult* raw = lib_->PQexec(conn_, statement.c_str());
    // No result at all means the statement could not be sent; the reason is on the connection.
    if (raw == nullptr) return R::failure(trimmed(lib_->PQerrorMessage(conn_)));
    QueryResult result(*lib_, raw);
    switch (lib_->PQresultStatus(raw)) {
        case PGRES_TUPLES_OK:
        case PGRES_COMMAND_OK:
        case PGRES_EMPTY_QUERY:
            return R::success(std::move(result));
        default: {
            std::string error = trimmed(lib_->PQresultErrorMessage(raw));
            if (error.empty()) error = trimmed(lib_->PQerrorMessage(conn_));
            if (error.empty())
                error = std::string("statement failed: ") + lib_->PQresStatus(lib_->PQresultStatus(raw));
            return R::failure(error);
        }
    }
}

bool Connection::reusable() const {
    return conn_ != nullptr && lib_->PQstatus(conn_) == CONNECTION_OK &&
           lib_->PQtransactionStatus(conn_) == PQTRANS_IDLE;
}

}  // namespace quillmoor::platform::pg
