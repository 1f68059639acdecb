// One client connection to a server, closed exactly once.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/pg/kept_plans.hpp"
#include "platform/pg/limits.hpp"
#include "platform/pg/result.hpp"
#include "platform/sys/result.hpp"

struct pg_conn;
struct pg_result;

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
    /// Whether each new connection is asked how it reached the server (see Connection::link);
    /// one more round trip per connection.
    bool probeLink = false;
};

/// How a connection reached its server, as its own end can tell.
struct LinkFacts {
    bool encrypted = false;  ///< TLS is in use
    std::string protocol;    ///< the TLS version, e.g. "TLSv1.3"; empty without TLS
    /// The backend serving the statements is not the one the client was told of at start-up:
    /// something that hands out server connections (a pooler) stands between.
    bool pooled = false;
    bool operator==(const LinkFacts&) const = default;
};

/// Checks that the given client library accepts the settings (the string parses, every keyword is
/// known) without connecting. The error text is the client's.
sys::Result<void> validate(const Libpq& lib, const ConnectSettings& settings);

/// An open connection. Move-only.
class Connection {
public:
    /// Connects and waits for the outcome; the error is the client's text without its trailing
    /// line feed (or the loader's, when the client library cannot be loaded).
    static sys::Result<Connection> open(const ConnectSettings& settings);
    /// The same through the given client library.
    static sys::Result<Connection> open(const Libpq& lib, const ConnectSettings& settings);
    /// Connects, giving up once `deadline` says so (host name look-up included, which runs on a
    /// thread of its own left to finish by itself).
    static sys::Result<Connection> open(const ConnectSettings& settings, const Deadline& deadline);

    ~Connection();
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// Sends one plain text query and reads its whole result. A statement that reports an error,
    /// and a broken connection, give the client's error text: of kind Server with the SQLSTATE,
    /// or Connection. The server's notices never reach the terminal; they come with the result.
    sys::Result<QueryResult> exec(std::string_view sql);

    /// The server's version as a number (server_version_num, e.g. 150010), which the server
    /// reports when the connection starts: known without a round trip, fixed for the
    /// connection's life. 0 when the connection is broken.
    int serverVersion() const;

    /// True while the connection is sound and idle outside any transaction or copy, so that the
    /// next statement on it starts afresh; a broken connection is of no further use.
    bool reusable() const;

    /// True when the server has closed the connection, or the connection is broken, as far as can
    /// be told without a round trip: the socket reports a hang-up or an error, or reading what
    /// the server sent leaves the connection broken. Meant for idle connections.
    bool closedByServer() const;

    /// How this connection reached the server: TLS from the client's own state, and a pooler by
    /// asking the server for its backend's process id. The error is the statement's.
    sys::Result<LinkFacts> link(const Deadline* deadline);

    /// Like exec, but gives up once `deadline` says so, waiting on the socket rather than
    /// blocking in the client. A statement given up while in flight is cancelled on the server
    /// (if the cancel request cannot be delivered at once, it is left to finish on its own) and
    /// the connection is closed: it is of no further use.
    sys::Result<QueryResult> exec(std::string_view sql, const Deadline& deadline);

    /// Like exec with a deadline, for one statement whose $1, $2, ... are `params`, sent apart
    /// from its text as text values the server reads by the types it infers (nullopt is NULL).
    sys::Result<QueryResult> exec(std::string_view sql, const std::vector<std::optional<std::string>>& params,
                                  const Deadline& deadline);

    /// Like exec with a deadline for `opening` (a statement ending in "; ", or empty) followed by
    /// `body`, one statement sent again and again: the server keeps the body's plan for this
    /// connection, so it is planned once. Behind a pooler, which may hand each statement to
    /// another backend, nothing is kept and the two are sent as they stand.
    sys::Result<QueryResult> execKeepingPlan(std::string_view opening, std::string_view body,
                                             const Deadline& deadline);

private:
    friend class Pool;
    /// Connects with settings already validated: a pool checks its settings once, not per connection.
    static sys::Result<Connection> openValidated(const Libpq& lib, const ConnectSettings& settings);
    /// The same, giving up once `deadline` says so. The client looks host names up without any
    /// time limit, so connecting runs on a thread of its own, which is left to finish (and close
    /// what it opened) when the caller gives up.
    static sys::Result<Connection> openValidated(const Libpq& lib, const ConnectSettings& settings,
                                                 const Deadline& deadline);
    /// Connects by polling the client, waiting on its socket, until `deadline` says to give up.
    static sys::Result<Connection> connectPolling(const Libpq& lib, const ConnectSettings& settings,
                                                  const Deadline& deadline);
    /// Turns a finished statement's result (or its absence) into the outcome exec reports.
    sys::Result<QueryResult> outcome(pg_result* raw);
    /// Asks the server to cancel the statement in flight, waiting for the request only briefly.
    void cancelInFlight();
    /// Closes the connection now.
    void close();
    /// Sends a statement through `send` (which returns the client's 0 on failure) and reads its
    /// result, within `deadline`.
    sys::Result<QueryResult> sendAndRead(const std::function<int()>& send, const Deadline& deadline);
    struct NoticeSink;
    /// Takes the connection and puts the notice receiver in place at once.
    Connection(const Libpq& lib, pg_conn* conn);
    const Libpq* lib_ = nullptr;
    pg_conn* conn_ = nullptr;
    std::unique_ptr<NoticeSink> notices_;  // where the client's notice receiver points
    KeptPlans plans_;
    std::optional<bool> pooled_;  // known once link() has asked
};

}  // namespace quillmoor::platform::pg
