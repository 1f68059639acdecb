// One connection driven without ever blocking: connecting and one statement at a time, each
// step taken when its socket is ready, for a thread that watches many servers over one poll.
#include "platform/pg/async_connection.hpp"

#include <poll.h>

#include <utility>
#include <vector>

#include "platform/pg/libpq.hpp"
#include "platform/pg/message.hpp"

namespace quillmoor::platform::pg {

AsyncConnection::~AsyncConnection() { close(); }

AsyncConnection::AsyncConnection(AsyncConnection&& other) noexcept
    : lib_(other.lib_),
      conn_(std::exchange(other.conn_, nullptr)),
      phase_(std::exchange(other.phase_, Phase::Closed)),
      events_(other.events_),
      error_(std::move(other.error_)),
      outcome_(std::move(other.outcome_)) {}

AsyncConnection& AsyncConnection::operator=(AsyncConnection&& other) noexcept {
    if (this != &other) {
        close();
        lib_ = other.lib_;
        conn_ = std::exchange(other.conn_, nullptr);
        phase_ = std::exchange(other.phase_, Phase::Closed);
        events_ = other.events_;
        error_ = std::move(other.error_);
        outcome_ = std::move(other.outcome_);
    }
    return *this;
}

void AsyncConnection::close() {
    if (conn_ != nullptr) lib_->PQfinish(conn_);
    conn_ = nullptr;
    phase_ = Phase::Closed;
    events_ = 0;
    outcome_.reset();
}

int AsyncConnection::socket() const { return conn_ == nullptr ? -1 : lib_->PQsocket(conn_); }

AsyncConnection::Step AsyncConnection::fail(std::string error) {
    close();
    error_ = error.empty() ? "connection lost" : std::move(error);
    return Step::Failed;
}

AsyncConnection::Step AsyncConnection::connect(const ConnectSettings& settings) {
    close();
    error_.clear();
    if (lib_ == nullptr) return fail("no client library");
    // The string first, expanded as connection settings, then the extra keywords over it.
    std::vector<const char*> keywords{"dbname"};
    std::vector<const char*> values{settings.conninfo.c_str()};
    for (const auto& [keyword, value] : settings.extra) {
        keywords.push_back(keyword.c_str());
        values.push_back(value.c_str());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    conn_ = lib_->PQconnectStartParams(keywords.data(), values.data(), 1);
    if (conn_ == nullptr) return fail("out of memory");
    // The fleet shows none of the server's notices, and the client's default would write them on
    // the terminal the view is drawing on; start-up can bring them too.
    lib_->PQsetNoticeReceiver(
        conn_, [](void*, const PGresult*) {}, nullptr);
    if (lib_->PQstatus(conn_) == CONNECTION_BAD) return fail(trimmedMessage(lib_->PQerrorMessage(conn_)));
    phase_ = Phase::Connecting;
    // The client starts as if its last poll had asked to wait for writing.
    events_ = POLLOUT;
    return Step::Waiting;
}

AsyncConnection::Step AsyncConnection::pollConnect() {
    switch (lib_->PQconnectPoll(conn_)) {
        case PGRES_POLLING_OK:
            if (lib_->PQsetnonblocking(conn_, 1) != 0)
                return fail(trimmedMessage(lib_->PQerrorMessage(conn_)));
            phase_ = Phase::Idle;
            events_ = 0;
            return Step::Connected;
        case PGRES_POLLING_READING:
            events_ = POLLIN;
            return Step::Waiting;
        case PGRES_POLLING_WRITING:
            events_ = POLLOUT;
            return Step::Waiting;
        default:
            return fail(trimmedMessage(lib_->PQerrorMessage(conn_)));
    }
}

AsyncConnection::Step AsyncConnection::send(std::string_view sql) {
    if (phase_ != Phase::Idle) return fail("no idle connection to send on");
    if (sql.find('\0') != std::string_view::npos) return fail("statement holds a NUL byte");
    const std::string statement(sql);
    if (lib_->PQsendQuery(conn_, statement.c_str()) == 0)
        return fail(trimmedMessage(lib_->PQerrorMessage(conn_)));
    phase_ = Phase::Sending;
    outcome_.reset();
    return pollQuery();
}

AsyncConnection::Step AsyncConnection::pollQuery() {
    if (phase_ == Phase::Sending) {
        const int flushed = lib_->PQflush(conn_);
        if (flushed < 0) return fail(trimmedMessage(lib_->PQerrorMessage(conn_)));
        if (flushed > 0) {
            events_ = POLLOUT;
            return Step::Waiting;
        }
        phase_ = Phase::Reading;
        events_ = POLLIN;
        return Step::Waiting;  // the answer has not come yet: nothing was read
    }
    if (lib_->PQconsumeInput(conn_) == 0) return fail(trimmedMessage(lib_->PQerrorMessage(conn_)));
    // Every statement of the string gives a result; the last one is kept, or the first error.
    while (lib_->PQisBusy(conn_) == 0) {
        PGresult* raw = lib_->PQgetResult(conn_);
        if (raw == nullptr) {
            if (!outcome_) outcome_.emplace(sys::Result<QueryResult>::failure("the server sent no result"));
            phase_ = Phase::Finished;
            events_ = 0;
            return Step::Done;
        }
        const auto status = lib_->PQresultStatus(raw);
        if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
            if (!outcome_ || outcome_->ok())
                outcome_.emplace(sys::Result<QueryResult>::success(QueryResult(*lib_, raw)));
            else
                lib_->PQclear(raw);
        } else {
            std::string error = trimmedMessage(lib_->PQresultErrorMessage(raw));
            lib_->PQclear(raw);
            if (!outcome_ || outcome_->ok())
                outcome_.emplace(
                    sys::Result<QueryResult>::failure(error.empty() ? "the statement failed" : error));
        }
    }
    events_ = POLLIN;
    return Step::Waiting;
}

AsyncConnection::Step AsyncConnection::advance() {
    switch (phase_) {
        case Phase::Connecting:
            return pollConnect();
        case Phase::Sending:
        case Phase::Reading:
            return pollQuery();
        case Phase::Idle:
            return Step::Connected;
        case Phase::Finished:
            return Step::Done;
        case Phase::Closed:
            break;
    }
    return Step::Failed;
}

sys::Result<QueryResult> AsyncConnection::outcome() {
    using R = sys::Result<QueryResult>;
    if (phase_ != Phase::Finished || !outcome_) return R::failure("no statement has finished");
    R taken = std::move(*outcome_);
    outcome_.reset();
    // A connection is used again only when it is sound and outside any transaction, so that the
    // next statement starts afresh.
    if (lib_->PQstatus(conn_) != CONNECTION_OK || lib_->PQtransactionStatus(conn_) != PQTRANS_IDLE) {
        const std::string why = trimmedMessage(lib_->PQerrorMessage(conn_));
        close();
        error_ = why;
    } else {
        phase_ = Phase::Idle;
    }
    return taken;
}

}  // namespace quillmoor::platform::pg
