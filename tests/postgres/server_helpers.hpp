// Connections to the throwaway test cluster and the small reads the tests make of it: one place
// for what every test against a real server needs before it can look at what the program does.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "model/forms.hpp"
#include "platform/pg/connection.hpp"

namespace quillmoor::testing {

/// The cluster's socket directory (its `host`).
std::string socketDir();

/// A connection string for `user` with `password` in `db`, over the socket, without TLS.
std::string connInfo(const std::string& user, const std::string& password, const std::string& db);

/// Opens a connection; throws with the server's reason when it cannot, failing the calling test.
platform::pg::Connection connect(const platform::pg::ConnectSettings& settings);
/// The same for a bare connection string.
platform::pg::Connection connect(const std::string& info);

/// The first column of the first row of `sql`'s answer: empty when there is no row or it is
/// NULL; throws with the statement when it fails.
std::string cell(platform::pg::Connection& conn, const std::string& sql);

/// The administrator's connection (over the socket to `postgres`), opened once per test program
/// and kept: tests use it to prepare the server, end sessions and read pg_stat_activity.
platform::pg::Connection& admin();

/// Drops what pg_stat_statements keeps of the statements run in databases not in UTF-8 (or in
/// databases dropped since). Such a
/// text may hold bytes UTF-8 cannot take (anything, in SQL_ASCII), and the extension then fails
/// every reading of texts in a UTF-8 database: tests that look for their statement's text clear
/// them first.
void forgetUnconvertibleStatementTexts();

/// Polls pg_stat_activity until the backend `pid` matches `condition` (an SQL expression over
/// its columns, e.g. "wait_event_type = 'Lock'"); false after `timeoutMs`.
bool serverShows(std::int64_t pid, const std::string& condition, int timeoutMs = 5000);

/// One session on the server that runs a statement on a thread of its own (or just sits idle,
/// or idle in a transaction), ended by the administrator when the object goes.
class ServerSession {
public:
    /// Connects with `info`; throws when it cannot.
    explicit ServerSession(const std::string& info);
    ~ServerSession();
    ServerSession(const ServerSession&) = delete;
    ServerSession& operator=(const ServerSession&) = delete;

    std::int64_t pid() const { return pid_; }
    /// Runs `sql` and waits for it; throws when it fails.
    void run(const std::string& sql) { cell(conn_, sql); }
    /// Sends the statement on a thread; its outcome is kept for outcome().
    void start(const std::string& sql);
    /// Waits until the background statement has ended; its error text (empty when it
    /// succeeded), or nothing when it is still running after `timeoutMs`.
    std::optional<std::string> outcome(int timeoutMs = 5000);
    bool finished() const { return finished_; }

private:
    platform::pg::Connection conn_;
    std::int64_t pid_ = 0;
    std::thread thread_;
    std::atomic<bool> finished_{false};
    std::string error_;
};

/// A host profile file's text, with its keys in the order the program writes them.
std::string profileJson(const std::string& host, const std::string& db, const std::string& user,
                        const std::string& secret);
/// The same for a profile record.
std::string profileJson(const model::HostDetails& profile);

}  // namespace quillmoor::testing
