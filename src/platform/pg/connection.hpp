// One client connection to a server, closed exactly once.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/pg/result.hpp"
#include "platform/sys/result.hpp"

struct pg_conn;

namespace quillmoor::platform::pg {

struct Libpq;

/// Keyword/value pairs handed to the client in this order.
using Params = std::vector<std::pair<std::string, std::string>>;

/// How to open a connection: a keyword/value connection string, then further keywords that take
/// precedence over it. Passing extra keywords separately keeps their values out of the string's
/// own quoting and backslash rules; an extra keyword with an empty value counts as not given.
/// Keywords set nowhere follow the client's defaults and its environment variables.
struct ConnectSettings {
    std::string conninfo;
    Params extra;
};

/// Checks that the given client library accepts the settings (the string parses, every keyword is
/// known) without connecting. The error text is the client's.
sys::Result<bool> validate(const Libpq& lib, const ConnectSettings& settings);

/// An open connection. Move-only.
class Connection {
public:
    /// Connects and waits for the outcome; the error is the client's text without its trailing
    /// line feed (or the loader's, when the client library cannot be loaded).
    static sys::Result<Connection> open(const ConnectSettings& settings);
    /// The same through the given client library.
    static sys::Result<Connection> open(const Libpq& lib, const ConnectSettings& settings);

    ~Connection();
    Connection(Connection&& other) noexcept : lib_(other.lib_), conn_(std::exchange(other.conn_, nullptr)) {}
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// Sends one plain text query and reads its whole result. A statement that reports an error,
    /// and a broken connection, give the client's error text.
    sys::Result<QueryResult> exec(std::string_view sql);

    /// True while the connection is sound and idle outside any transaction or copy, so that the
    /// next statement on it starts afresh; a broken connection is of no further use.
    bool reusable() const;

private:
    friend class Pool;
    /// Connects with settings already validated: a pool checks its settings once, not per connection.
    static sys::Result<Connection> openValidated(const Libpq& lib, const ConnectSettings& settings);
    Connection(const Libpq& lib, pg_conn* conn) : lib_(&lib), conn_(conn) {}
    const Libpq* lib_ = nullptr;
    pg_conn* conn_ = nullptr;
};

}  // namespace quillmoor::platform::pg
