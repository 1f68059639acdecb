// One client connection to a server, closed exactly once.
#include "platform/pg/connection.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstddef>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "platform/pg/conninfo.hpp"
#include "platform/pg/libpq.hpp"
#include "platform/pg/message.hpp"
#include "platform/sys/fd.hpp"

namespace quillmoor::platform::pg {
namespace {

bool holdsNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// One result the client handed over, cleared on every way out.
struct ResultClear {
    const Libpq* lib;
    void operator()(PGresult* result) const { lib->PQclear(result); }
};
using OwnedResult = std::unique_ptr<PGresult, ResultClear>;

// A connection attempt that failed. When the server had asked for a password, it refused us after
// that (a wrong password, or a role or database it does not let in): trying again soon with the
// same settings cannot succeed, and each attempt shows in the server's log as a failed login.
sys::Error connectFailure(const Libpq& lib, PGconn* raw) {
    const bool refused = lib.PQconnectionUsedPassword(raw) != 0;
    return {refused ? sys::ErrorKind::LoginRefused : sys::ErrorKind::Connection,
            trimmedMessage(lib.PQerrorMessage(raw)),
            {}};
}

// At most this many notices are kept per statement; a server set to send its debug messages
// could otherwise fill memory with them.
constexpr std::size_t maxNotices = 32;

}  // namespace

// Where the client hands the server's notices: kept for the statement under way, never written
// anywhere. The client's own receiver would print them on standard error, which is the terminal,
// escape sequences and all.
struct Connection::NoticeSink {
    const Libpq* lib;
    std::vector<Notice> kept;

    static void receive(void* arg, const PGresult* notice) {
        auto* sink = static_cast<NoticeSink*>(arg);
        if (sink->kept.size() >= maxNotices) return;
        const char* severity = sink->lib->PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
        sink->kept.push_back(Notice{severity == nullptr ? "" : severity,
                                    trimmedMessage(sink->lib->PQresultErrorMessage(notice))});
    }
};

namespace {

// The C arrays that PQconnectStartParams wants: the string first, expanded as connection settings,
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

// What a caller and the thread that connects for it share. The worker may outlive the caller's
// interest; whoever lets go last closes the descriptors.
struct ConnectAttempt {
    std::mutex mutex;
    bool abandoned = false;
    std::optional<sys::Result<Connection>> result;
    sys::Pipe done;  // written by the worker when result is set
    sys::Pipe stop;  // written by the caller when it gives up
    ConnectAttempt() {
        if (auto made = sys::makePipe()) done = std::move(made).value();
        if (auto made = sys::makePipe()) stop = std::move(made).value();
    }
    bool ready() const { return done.read.valid() && stop.read.valid(); }
};

// How long a cancel request may hold up the caller; past it the request carries on unwatched.
constexpr std::chrono::milliseconds cancelWait{50};

}  // namespace

sys::Result<void> validate(const Libpq& lib, const ConnectSettings& settings) {
    using R = sys::Result<void>;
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
    return R::success();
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

sys::Result<Connection> Connection::open(const ConnectSettings& settings, const Deadline& deadline) {
    auto lib = libpq();
    if (!lib) return sys::Result<Connection>::failure(lib.error());
    auto valid = validate(*lib.value(), settings);
    if (!valid) return sys::Result<Connection>::failure(valid.error());
    return openValidated(*lib.value(), settings, deadline);
}

sys::Result<Connection> Connection::openValidated(const Libpq& lib, const ConnectSettings& settings) {
    // Polled rather than connected in one call, so that the notice receiver is in place before
    // the server sends anything: start-up can bring notices too.
    return connectPolling(lib, settings, Deadline(ExecLimits{}));
}

Connection::Connection(const Libpq& lib, pg_conn* conn)
    : lib_(&lib), conn_(conn), notices_(std::make_unique<NoticeSink>(NoticeSink{&lib, {}})) {
    lib.PQsetNoticeReceiver(conn, &NoticeSink::receive, notices_.get());
}

Connection::~Connection() { close(); }

Connection::Connection(Connection&& other) noexcept
    : lib_(other.lib_),
      conn_(std::exchange(other.conn_, nullptr)),
      notices_(std::move(other.notices_)),
      plans_(std::move(other.plans_)),
      pooled_(other.pooled_) {}

sys::Result<LinkFacts> Connection::link(const Deadline* deadline) {
    using R = sys::Result<LinkFacts>;
    LinkFacts facts;
    facts.encrypted = lib_->PQsslInUse(conn_) == 1;
    if (facts.encrypted) {
        const char* protocol = lib_->PQsslAttribute(conn_, "protocol");
        if (protocol != nullptr) facts.protocol = protocol;
    }
    static constexpr std::string_view ask = "select pg_backend_pid()";
    auto rows = deadline == nullptr ? exec(ask) : exec(ask, *deadline);
    if (!rows) return R::failure(rows.error());
    auto pid = rows.value().integer(0, 0);
    if (!pid) return R::failure(pid.error());
    facts.pooled = pid.value() != lib_->PQbackendPID(conn_);
    pooled_ = facts.pooled;
    return R::success(std::move(facts));
}

sys::Result<QueryResult> Connection::execKeepingPlan(std::string_view opening, std::string_view body,
                                                     const Deadline& deadline) {
    if (!pooled_) {
        // Asked once per connection: a statement prepared through a pooler could be looked for
        // later on a backend that never saw it.
        auto facts = link(&deadline);
        if (!facts) return sys::Result<QueryResult>::failure(facts.fault());
    }
    if (*pooled_) return exec(std::string(opening) + std::string(body), deadline);
    for (int attempt = 0;; ++attempt) {
        const auto text = plans_.textFor(opening, body);
        auto result = exec(text.sql, deadline);
        if (result) {
            plans_.succeeded(body);
            return result;
        }
        // The plan went with a DISCARD the connection did not make: prepared anew, once.
        constexpr std::string_view noSuchStatement = "26000";
        if (text.fresh || attempt > 0 || result.fault().sqlstate != noSuchStatement || !reusable())
            return result;
        plans_.forget(body);
    }
}

void Connection::close() {
    if (conn_ != nullptr) lib_->PQfinish(std::exchange(conn_, nullptr));
}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        if (conn_ != nullptr) lib_->PQfinish(conn_);
        lib_ = other.lib_;
        conn_ = std::exchange(other.conn_, nullptr);
        notices_ = std::move(other.notices_);
        plans_ = std::move(other.plans_);
        pooled_ = other.pooled_;
    }
    return *this;
}

sys::Result<QueryResult> Connection::exec(std::string_view sql) {
    if (holdsNul(sql)) return sys::Result<QueryResult>::failure("statement holds a NUL byte");
    const std::string statement(sql);
    notices_->kept.clear();
    return outcome(lib_->PQexec(conn_, statement.c_str()));
}

sys::Result<QueryResult> Connection::outcome(PGresult* raw) {
    using R = sys::Result<QueryResult>;
    // No result at all means the statement could not be sent; the reason is on the connection.
    if (raw == nullptr)
        return R::failure(sys::ErrorKind::Connection, trimmedMessage(lib_->PQerrorMessage(conn_)));
    QueryResult result(*lib_, raw);
    result.setNotices(std::move(notices_->kept));
    notices_->kept.clear();
    switch (lib_->PQresultStatus(raw)) {
        case PGRES_TUPLES_OK:
        case PGRES_COMMAND_OK:
        case PGRES_EMPTY_QUERY:
            return R::success(std::move(result));
        default: {
            std::string error = trimmedMessage(lib_->PQresultErrorMessage(raw));
            if (error.empty()) error = trimmedMessage(lib_->PQerrorMessage(conn_));
            if (error.empty())
                error = std::string("statement failed: ") + lib_->PQresStatus(lib_->PQresultStatus(raw));
            const char* state = lib_->PQresultErrorField(raw, PG_DIAG_SQLSTATE);
            // A connection that broke under the statement is a connection failure whatever the
            // server said last (an administrator's termination comes with a SQLSTATE too).
            const bool broken = lib_->PQstatus(conn_) == CONNECTION_BAD;
            return R::failure(sys::Error{broken ? sys::ErrorKind::Connection : sys::ErrorKind::Server,
                                         std::move(error), state == nullptr ? "" : state});
        }
    }
}

int Connection::serverVersion() const { return conn_ == nullptr ? 0 : lib_->PQserverVersion(conn_); }

bool Connection::reusable() const {
    return conn_ != nullptr && lib_->PQstatus(conn_) == CONNECTION_OK &&
           lib_->PQtransactionStatus(conn_) == PQTRANS_IDLE;
}

bool Connection::closedByServer() const {
    if (conn_ == nullptr || lib_->PQstatus(conn_) != CONNECTION_OK) return true;
    const int socket = lib_->PQsocket(conn_);
    if (socket < 0) return true;
    pollfd fd{socket, POLLIN | POLLRDHUP, 0};
    if (::poll(&fd, 1, 0) <= 0) return false;  // nothing arrived: as sound as it was
    if ((fd.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0) return true;
    // Something came while idle (a notice, or the server's farewell before it hangs up).
    return lib_->PQconsumeInput(conn_) == 0 || lib_->PQstatus(conn_) != CONNECTION_OK;
}

sys::Result<Connection> Connection::openValidated(const Libpq& lib, const ConnectSettings& settings,
                                                  const Deadline& deadline) {
    using R = sys::Result<Connection>;
    if (auto why = deadline.check(); why != Deadline::Wait::Ready) return R::failure(deadline.fault(why));
    auto attempt = std::make_shared<ConnectAttempt>();
    if (!attempt->ready()) return connectPolling(lib, settings, deadline);  // no descriptors to spare
    try {
        std::thread([attempt, &lib, settings, worker = deadline.withCancelFd(attempt->stop.read.get())] {
            auto opened = connectPolling(lib, settings, worker);
            std::lock_guard lock(attempt->mutex);
            // Nobody waits any more: what was opened is closed here, as `opened` goes.
            if (attempt->abandoned) return;
            attempt->result.emplace(std::move(opened));
            sys::sendWakeUp(attempt->done.write.get());
        }).detach();
    } catch (const std::system_error&) {
        return connectPolling(lib, settings, deadline);  // no thread to spare: connect here
    }
    const auto why = deadline.wait(attempt->done.read.get(), POLLIN);
    std::lock_guard lock(attempt->mutex);
    if (attempt->result) return std::move(*attempt->result);
    attempt->abandoned = true;
    sys::sendWakeUp(attempt->stop.write.get());  // the worker gives up too, unless it is looking up a name
    return R::failure(deadline.fault(why == Deadline::Wait::Ready ? Deadline::Wait::TimedOut : why));
}

sys::Result<Connection> Connection::connectPolling(const Libpq& lib, const ConnectSettings& settings,
                                                   const Deadline& deadline) {
    using R = sys::Result<Connection>;
    ParamArrays arrays(settings);
    PGconn* raw = lib.PQconnectStartParams(arrays.keywords.data(), arrays.values.data(), 1);
    if (raw == nullptr) return R::failure("out of memory");
    Connection conn(lib, raw);
    if (lib.PQstatus(raw) == CONNECTION_BAD) return R::failure(connectFailure(lib, raw));
    // The client starts as if the last poll had asked to wait for writing.
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    for (;;) {
        if (state == PGRES_POLLING_OK) return R::success(std::move(conn));
        if (state == PGRES_POLLING_FAILED) return R::failure(connectFailure(lib, raw));
        const auto why = deadline.wait(lib.PQsocket(raw), state == PGRES_POLLING_READING ? POLLIN : POLLOUT);
        if (why != Deadline::Wait::Ready) return R::failure(deadline.fault(why));
        state = lib.PQconnectPoll(raw);
    }
}

void Connection::cancelInFlight() {
    PGcancel* cancel = lib_->PQgetCancel(conn_);
    if (cancel == nullptr) return;
    // The client's cancel request connects and waits on the server without a time limit of its
    // own, so it runs on a thread of its own that the caller waits for only briefly.
    auto sent = std::make_shared<std::promise<void>>();
    auto done = sent->get_future();
    try {
        std::thread([lib = lib_, cancel, sent] {
            char reason[256];
            lib->PQcancel(cancel, reason, sizeof reason);
            lib->PQfreeCancel(cancel);
            sent->set_value();
        }).detach();
    } catch (const std::system_error&) {
        lib_->PQfreeCancel(cancel);  // no thread to spare: the statement finishes on its own
        return;
    }
    done.wait_for(cancelWait);
}

sys::Result<QueryResult> Connection::exec(std::string_view sql, const Deadline& deadline) {
    using R = sys::Result<QueryResult>;
    if (holdsNul(sql)) return R::failure("statement holds a NUL byte");
    const std::string statement(sql);
    return sendAndRead([&] { return lib_->PQsendQuery(conn_, statement.c_str()); }, deadline);
}

sys::Result<QueryResult> Connection::exec(std::string_view sql,
                                          const std::vector<std::optional<std::string>>& params,
                                          const Deadline& deadline) {
    using R = sys::Result<QueryResult>;
    if (holdsNul(sql)) return R::failure("statement holds a NUL byte");
    const std::string statement(sql);
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    values.reserve(params.size());
    for (const auto& p : params) {
        values.push_back(p ? p->c_str() : nullptr);
        lengths.push_back(p ? static_cast<int>(p->size()) : 0);
        formats.push_back(0);
    }
    return sendAndRead(
        [&] {
            return lib_->PQsendQueryParams(conn_, statement.c_str(), static_cast<int>(values.size()), nullptr,
                                           values.data(), lengths.data(), formats.data(), 0);
        },
        deadline);
}

sys::Result<QueryResult> Connection::sendAndRead(const std::function<int()>& send, const Deadline& deadline) {
    using R = sys::Result<QueryResult>;
    if (auto why = deadline.check(); why != Deadline::Wait::Ready) return R::failure(deadline.fault(why));
    notices_->kept.clear();
    const auto broken = [this] {
        std::string error = trimmedMessage(lib_->PQerrorMessage(conn_));
        close();
        return R::failure(sys::ErrorKind::Connection, error.empty() ? "connection lost" : error);
    };
    const auto giveUp = [this, &deadline](Deadline::Wait why) {
        cancelInFlight();
        close();
        return R::failure(deadline.fault(why));
    };
    if (lib_->PQsetnonblocking(conn_, 1) != 0) return broken();
    if (send() == 0) return broken();
    const int socket = lib_->PQsocket(conn_);
    for (;;) {
        const int flushed = lib_->PQflush(conn_);
        if (flushed == 0) break;
        if (flushed < 0) return broken();
        const auto why = deadline.wait(socket, POLLIN | POLLOUT);
        if (why != Deadline::Wait::Ready) return giveUp(why);
        // The server may be waiting for us to read before it takes more.
        if (lib_->PQconsumeInput(conn_) == 0) return broken();
    }
    // Like the blocking call: the last result counts, except that the first error is kept.
    OwnedResult kept(nullptr, ResultClear{lib_});
    for (;;) {
        while (lib_->PQisBusy(conn_) != 0) {
            const auto why = deadline.wait(socket, POLLIN);
            if (why != Deadline::Wait::Ready) return giveUp(why);
            if (lib_->PQconsumeInput(conn_) == 0) return broken();
        }
        OwnedResult next(lib_->PQgetResult(conn_), ResultClear{lib_});
        if (!next) break;
        const auto status = lib_->PQresultStatus(next.get());
        // A copy would wait for data this layer never sends or reads; the connection goes.
        if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) {
            close();
            return R::failure("the statement started a copy, which is not supported here");
        }
        const bool keptError = kept && lib_->PQresultStatus(kept.get()) == PGRES_FATAL_ERROR;
        if (!keptError) kept = std::move(next);
        if (lib_->PQstatus(conn_) == CONNECTION_BAD) break;
    }
    lib_->PQsetnonblocking(conn_, 0);
    return outcome(kept.release());
}

}  // namespace quillmoor::platform::pg
