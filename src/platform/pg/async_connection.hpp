// One connection driven without ever blocking: connecting and one statement at a time, each
// step taken when its socket is ready, for a thread that watches many servers over one poll.
#pragma once

#include <string>
#include <string_view>

#include "platform/pg/connection.hpp"
#include "platform/pg/result.hpp"
#include "platform/sys/result.hpp"

struct pg_conn;

namespace quillmoor::platform::pg {

struct Libpq;

/// A connection that is opened, queried and read in steps, never waiting: after each step the
/// caller waits (with everything else it watches) until socket() reports events(), then calls
/// advance(). Move-only; closes what it holds when it goes.
class AsyncConnection {
public:
    /// Where the connection stands after a step.
    enum class Step {
        Waiting,    ///< wait for events() on socket(), then advance()
        Connected,  ///< open and idle: a statement may be sent
        Done,       ///< the statement finished; take its outcome with outcome()
        Failed,     ///< connecting failed or the connection broke; error() says why, it is closed
    };

    AsyncConnection() = default;
    explicit AsyncConnection(const Libpq& lib) : lib_(&lib) {}
    ~AsyncConnection();
    AsyncConnection(AsyncConnection&& other) noexcept;
    AsyncConnection& operator=(AsyncConnection&& other) noexcept;
    AsyncConnection(const AsyncConnection&) = delete;
    AsyncConnection& operator=(const AsyncConnection&) = delete;

    /// Closes whatever is open and starts connecting with these settings. The client looks a
    /// host name up before it returns (numeric addresses and socket directories need no look-up).
    Step connect(const ConnectSettings& settings);
    /// Sends one plain text query on a connected connection.
    Step send(std::string_view sql);
    /// Takes the next step after the socket reported readiness (or to find out whether it can).
    Step advance();

    /// The descriptor to wait on; -1 when nothing is open.
    int socket() const;
    /// The poll(2) events to wait for: POLLIN or POLLOUT.
    short events() const { return events_; }
    /// True while the connection is open and idle, ready for send().
    bool connected() const { return phase_ == Phase::Idle; }
    /// After Done: the statement's result (of its last statement), or the server's error text.
    sys::Result<QueryResult> outcome();
    /// After Failed: the client's error text, without its trailing line feed.
    const std::string& error() const { return error_; }
    /// Closes the connection now; a statement in flight is left to the server's own time-out.
    void close();

private:
    enum class Phase { Closed, Connecting, Idle, Sending, Reading, Finished };
    Step fail(std::string error);
    Step pollConnect();
    Step pollQuery();

    const Libpq* lib_ = nullptr;
    pg_conn* conn_ = nullptr;
    Phase phase_ = Phase::Closed;
    short events_ = 0;
    std::string error_;
    std::optional<sys::Result<QueryResult>> outcome_;
};

}  // namespace quillmoor::platform::pg
