// One server's connection as the fleet's engine drives it: steps that never block.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/pg/async_connection.hpp"
#include "platform/pg/connection.hpp"
#include "platform/sys/result.hpp"

namespace quillmoor::fleet {

/// The steps of one server's connection (see platform::pg::AsyncConnection), behind an
/// interface so that the engine's timing can be tested without a server.
class Channel {
public:
    using Step = platform::pg::AsyncConnection::Step;
    virtual ~Channel() = default;
    /// Starts connecting afresh (closing whatever was open).
    virtual Step connect() = 0;
    /// Sends the statement on an idle connection.
    virtual Step send(std::string_view sql) = 0;
    /// Takes the next step once the socket reported its events (or an error or hang-up).
    virtual Step advance() = 0;
    virtual int socket() const = 0;
    virtual short events() const = 0;
    /// Open and idle: the next statement needs no new connection.
    virtual bool connected() const = 0;
    /// After Done: the statement's result or its error.
    virtual platform::sys::Result<platform::pg::QueryResult> outcome() = 0;
    /// After Failed: why.
    virtual std::string error() const = 0;
    virtual void close() = 0;
};

class Resolver;

/// A channel over a real connection with these settings, through that client library. With a
/// resolver, a host name is looked up by it (an answer is kept for `maxAge`) and the connection
/// made to the address found, so that a slow lookup holds up this channel only: until the
/// answer comes the channel waits with no socket, and advance() looks again.
std::unique_ptr<Channel> connectionChannel(const platform::pg::Libpq& lib,
                                           platform::pg::ConnectSettings settings,
                                           Resolver* resolver = nullptr,
                                           std::chrono::milliseconds maxAge = std::chrono::minutes(1));

}  // namespace quillmoor::fleet
