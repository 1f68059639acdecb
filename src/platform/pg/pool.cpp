// A pool of connections to one server, safe to use from several threads at once.
#include "platform/pg/pool.hpp"

#include <optional>

#include "platform/pg/libpq.hpp"

namespace quillmoor::platform::pg {

// Declared a friend of Pool because createWith is private. A library that failed to load is passed
// on as it is, and createWith turns it into the failure.
sys::Result<std::unique_ptr<Pool>> detail::createPool(const std::string& libraryName,
                                                      ConnectSettings settings, std::size_t maxIdle) {
    return Pool::createWith(detail::openLibpq(libraryName), std::move(settings), maxIdle);
}

sys::Result<std::unique_ptr<Pool>> Pool::create(ConnectSettings settings, std::size_t maxIdle) {
    return createWith(libpq(), std::move(settings), maxIdle);
}

// The library is checked first because validate needs it to read the settings. The pool keeps a
// reference to the library, so the library must outlive it.
sys::Result<std::unique_ptr<Pool>> Pool::createWith(const sys::Result<const Libpq*>& lib,
                                                    ConnectSettings settings, std::size_t maxIdle) {
    using R = sys::Result<std::unique_ptr<Pool>>;
    if (!lib) return R::failure(lib.error());
    auto valid = validate(*lib.value(), settings);
    if (!valid) return R::failure(valid.error());
    return R::success(std::unique_ptr<Pool>(new Pool(*lib.value(), std::move(settings), maxIdle)));
}

// Idle connections are taken from the back, the one given back last first. With A, B, C idle and C
// closed by the server, C is dropped, B is returned and A stays. The loop ends when one is usable
// or none is left.
sys::Result<Connection> Pool::acquire(const Deadline* deadline) {
    for (;;) {
        std::optional<Connection> candidate;
        {
            std::lock_guard lock(mutex_);
            if (idle_.empty()) break;
            candidate.emplace(std::move(idle_.back()));
            idle_.pop_back();
        }
        // A server that restarted, or ended idle sessions, has closed these; using one would
        // fail the statement for nothing. Closed outside the lock, as candidate goes.
        if (!candidate->closedByServer()) return sys::Result<Connection>::success(std::move(*candidate));
    }
    // Connecting waits on the network; other statements must not wait behind it.
    auto opened = deadline == nullptr ? Connection::openValidated(lib_, settings_)
                                      : Connection::openValidated(lib_, settings_, *deadline);
    if (!opened) return opened;
    std::optional<LinkFacts> link;
    // Asked before the lock is taken. If it fails, the new connection is dropped and neither the
    // count nor lastLink_ changes.
    if (settings_.probeLink) {
        auto asked = opened.value().link(deadline);
        if (!asked) return sys::Result<Connection>::failure(asked.error());
        link = std::move(asked).value();
    }
    std::lock_guard lock(mutex_);
    ++opened_;
    if (link) lastLink_ = std::move(link);
    return opened;
}

// Takes the connection by value, so one that finds the pool full is closed on return, after the
// lock is released. A maxIdle of 0 keeps none.
void Pool::release(Connection conn) {
    if (!conn.reusable()) return;  // closed as it goes out of scope
    std::lock_guard lock(mutex_);
    if (idle_.size() < maxIdle_) idle_.push_back(std::move(conn));
}

sys::Result<QueryResult> Pool::exec(std::string_view sql) {
    auto conn = acquire();
    if (!conn) return sys::Result<QueryResult>::failure(conn.fault());
    auto result = conn.value().exec(sql);
    release(std::move(conn).value());
    return result;
}

sys::Result<QueryResult> Pool::exec(std::string_view sql, const ExecLimits& limits) {
    // Capturing the view is enough, as the function runs before this call returns.
    return exec([sql](int) { return std::string(sql); }, limits);
}

sys::Result<QueryResult> Pool::exec(const StatementFor& statement, const ExecLimits& limits) {
    // The budget starts here: with 1000 ms, a connection that takes 300 ms to open leaves 700 ms
    // for the statement.
    const Deadline deadline(limits);
    // A statement already cancelled takes no connection from the pool.
    if (auto why = deadline.check(); why != Deadline::Wait::Ready)
        return sys::Result<QueryResult>::failure(deadline.fault(why));
    auto conn = acquire(&deadline);
    if (!conn) return sys::Result<QueryResult>::failure(conn.fault());
    const std::string text = statement(conn.value().serverVersion());
    constexpr std::string_view openingEnd = "; ";
    // Splits at the first "; " and leaves the separator with the opening part: in "A; B" it is
    // found at 1, so the first three characters, "A; ", open and "B" is the statement whose plan
    // is kept.
    const auto split = limits.keepPlan ? text.find(openingEnd) : std::string::npos;
    auto result = split == std::string::npos
                      ? conn.value().exec(text, deadline)
                      : conn.value().execKeepingPlan(
                            std::string_view(text).substr(0, split + openingEnd.size()),
                            std::string_view(text).substr(split + openingEnd.size()), deadline);
    release(std::move(conn).value());  // closed rather than kept when the statement was given up
    return result;
}

std::size_t Pool::idleCount() const {
    std::lock_guard lock(mutex_);
    return idle_.size();
}

std::optional<LinkFacts> Pool::lastLink() const {
    std::lock_guard lock(mutex_);
    return lastLink_;
}

std::size_t Pool::openedCount() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

}  // namespace quillmoor::platform::pg
