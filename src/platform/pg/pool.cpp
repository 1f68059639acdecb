// A pool of connections to one server, safe to use from several threads at once.
#include "platform/pg/pool.hpp"

#include "platform/pg/libpq.hpp"

namespace quillmoor::platform::pg {

sys::Result<std::unique_ptr<Pool>> detail::createPool(const std::string& libraryName,
                                                      ConnectSettings settings, std::size_t maxIdle) {
    return Pool::createWith(detail::openLibpq(libraryName), std::move(settings), maxIdle);
}

sys::Result<std::unique_ptr<Pool>> Pool::create(ConnectSettings settings, std::size_t maxIdle) {
    return createWith(libpq(), std::move(settings), maxIdle);
}

sys::Result<std::unique_ptr<Pool>> Pool::createWith(const sys::Result<const Libpq*>& lib,
                                                    ConnectSettings settings, std::size_t maxIdle) {
    using R = sys::Result<std::unique_ptr<Pool>>;
    if (!lib) return R::failure(lib.error());
    auto valid = validate(*lib.value(), settings);
    if (!valid) return R::failure(valid.error());
    return R::success(std::unique_ptr<Pool>(new Pool(*lib.value(), std::move(settings), maxIdle)));
}

sys::Result<Connection> Pool::acquire() {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            Connection conn = std::move(idle_.back());
            idle_.pop_back();
            return sys::Result<Connection>::success(std::move(conn));
        }
    }
    // Connecting waits on the network; other statements must not wait behind it.
    auto opened = Connection::openValidated(lib_, settings_);
    if (opened) {
        std::lock_guard lock(mutex_);
        ++opened_;
    }
    return opened;
}

void Pool::release(Connection conn) {
    if (!conn.reusable()) return;  // closed as it goes out of scope
    std::lock_guard lock(mutex_);
    if (idle_.size() < maxIdle_) idle_.push_back(std::move(conn));
}

sys::Result<QueryResult> Pool::exec(std::string_view sql) {
    auto conn = acquire();
    if (!conn) return sys::Result<QueryResult>::failure(conn.error());
    auto result = conn.value().exec(sql);
    release(std::move(conn).value());
    return result;
}

std::size_t Pool::idleCount() const {
    std::lock_guard lock(mutex_);
    return idle_.size();
}

std::size_t Pool::openedCount() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

}  // namespace quillmoor::platform::pg
