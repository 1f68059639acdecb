// A pool of connections to one server, safe to use from several threads at once.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pg/connection.hpp"
#include "platform/pg/limits.hpp"
#include "platform/pg/result.hpp"
#include "platform/sys/result.hpp"

namespace quillmoor::platform::pg {

class Pool;
namespace detail {
/// Pool::create with the client library of that name in place of the usual one; for tests.
sys::Result<std::unique_ptr<Pool>> createPool(const std::string& libraryName, ConnectSettings settings,
                                              std::size_t maxIdle = 4);
}  // namespace detail

/// Connections made from one set of connection settings. Each statement takes an idle connection, or opens a
/// new one when none is idle, and gives it back once its result has been read; connections that are broken,
/// or left inside a transaction, are closed instead of kept. Opening a pool connects to nothing; the
/// first pool made in a process loads the client library.
class Pool {
public:
    /// Loads the client library unless it is loaded already, checks the settings as the client
    /// would read them (without connecting) and makes the pool. At most `maxIdle` idle connections
    /// are kept; more are closed when given back. A library that cannot be loaded, or lacks a
    /// function, gives an error naming the library with the loader's reason.
    static sys::Result<std::unique_ptr<Pool>> create(ConnectSettings settings, std::size_t maxIdle = 4);

    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    /// Runs one plain text query on a pooled connection and gives its whole result, or the
    /// client's error (a connection that cannot be opened, a statement that fails).
    sys::Result<QueryResult> exec(std::string_view sql);

    /// Limits on one statement (see ExecLimits).
    using ExecLimits = pg::ExecLimits;

    /// Like exec, but never blocks past the time-out or past the cancel descriptor becoming
    /// readable, whether connecting or waiting for the server. On either, a statement in flight
    /// is cancelled on the server (a cancel request that cannot be delivered at once is skipped),
    /// the connection is closed rather than given back, and the error is "timed out after N ms"
    /// or "cancelled". Connecting (host name look-up included) runs on a thread of its own, left
    /// to finish by itself when the caller gives up.
    sys::Result<QueryResult> exec(std::string_view sql, const ExecLimits& limits);

    /// The text of a statement for a server of that version (server_version_num).
    using StatementFor = std::function<std::string(int serverVersion)>;

    /// Like exec with limits, the text chosen for the server of the connection it runs on, so
    /// that a statement never reaches a server too old for it, even across a restart into
    /// another version.
    sys::Result<QueryResult> exec(const StatementFor& statement, const ExecLimits& limits);

    /// How the newest connection that was asked (ConnectSettings::probeLink) reached the
    /// server; none before the first such connection.
    std::optional<LinkFacts> lastLink() const;

    /// Connections lying idle now.
    std::size_t idleCount() const;
    /// Connections opened successfully since the pool was made.
    std::size_t openedCount() const;

private:
    friend sys::Result<std::unique_ptr<Pool>> detail::createPool(const std::string&, ConnectSettings,
                                                                 std::size_t);
    static sys::Result<std::unique_ptr<Pool>> createWith(const sys::Result<const Libpq*>& lib,
                                                         ConnectSettings settings, std::size_t maxIdle);
    Pool(const Libpq& lib, ConnectSettings settings, std::size_t maxIdle)
        : lib_(lib), settings_(std::move(settings)), maxIdle_(maxIdle) {}
    /// An idle connection the server has not closed, else a new one (connected within the
    /// deadline, when there is one).
    sys::Result<Connection> acquire(const Deadline* deadline = nullptr);
    void release(Connection conn);

    const Libpq& lib_;
    const ConnectSettings settings_;
    const std::size_t maxIdle_;
    mutable std::mutex mutex_;
    std::vector<Connection> idle_;
    std::size_t opened_ = 0;
    std::optional<LinkFacts> lastLink_;
};

}  // namespace quillmoor::platform::pg
