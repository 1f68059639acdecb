// Connections to the throwaway test cluster and the small reads the tests make of it.
#include "server_helpers.hpp"

#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>

#include "cluster_facts.hpp"

namespace quillmoor::testing {

namespace pg = platform::pg;

// Opens sessions on the test cluster and reads single values from them, turning a failed statement
// into an exception that carries its text. Most of the work goes through cell(): the shared
// admin() connection polls pg_stat_activity and ends sessions with it, and ServerSession learns
// its backend's pid from it. A ServerSession owns one connection, which start() hands to a
// background thread until the statement ends, so outcome() is called after start().
std::string socketDir() { return clusterFact("socket_dir"); }

std::string connInfo(const std::string& user, const std::string& password, const std::string& db) {
    // Only the host is quoted, so the other values must be non-empty words without spaces, quotes
    // or backslashes.
    return "host='" + socketDir() + "' port=5432 dbname=" + db + " user=" + user + " password=" + password +
           " sslmode=disable";
}

pg::Connection connect(const pg::ConnectSettings& settings) {
    auto c = pg::Connection::open(settings);
    if (!c) throw std::runtime_error("connect: " + c.error());
    return std::move(c).value();
}

pg::Connection connect(const std::string& info) { return connect(pg::ConnectSettings{info, {}}); }

std::string cell(pg::Connection& conn, const std::string& sql) {
    auto result = conn.exec(sql);
    if (!result) throw std::runtime_error(sql + ": " + result.error());
    // Statements without an answer (begin, create, lock) are run through here too.
    if (result.value().rowCount() == 0 || result.value().isNull(0, 0)) return "";
    auto text = result.value().text(0, 0);
    if (!text) throw std::runtime_error(sql + ": " + text.error());
    return text.value();
}

pg::Connection& admin() {
    // Opened on the first call; if that throws, the next call tries again.
    static pg::Connection c = connect(adminConnInfo());
    return c;
}

// A zero user or query id matches all of them, so each reset clears one database. Passing false
// leaves the texts out of the listing, so bytes that cannot be converted do not fail this very
// query.
void forgetUnconvertibleStatementTexts() {
    // The extension lives in the cluster's own database.
    pg::Connection conn = connect("host='" + socketDir() + "' port=5432 user=" + clusterFact("admin_user") +
                                  " dbname=" + clusterFact("database"));
    // A test that drops its database leaves its statements behind, under an oid no database has.
    cell(conn,
         "SELECT string_agg(pg_stat_statements_reset(0, s.dbid, 0)::text, ',') FROM "
         "(SELECT DISTINCT dbid FROM pg_stat_statements(false)) s WHERE s.dbid NOT IN "
         "(SELECT oid FROM pg_database WHERE encoding = pg_char_to_encoding('UTF8'))");
}

bool serverShows(std::int64_t pid, const std::string& condition, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        // The condition is pasted after "and", so one that contains "or" needs parentheses of its
        // own.
        if (cell(admin(), "select count(*) from pg_stat_activity where pid = " + std::to_string(pid) +
                              " and " + condition) == "1")
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

ServerSession::ServerSession(const std::string& info) : conn_(connect(info)) {
    // Read before start() can occupy the connection, because the destructor needs the pid while a
    // statement may still be running.
    pid_ = std::stoll(cell(conn_, "select pg_backend_pid()"));
}

ServerSession::~ServerSession() {
    // Ending the backend first makes a running exec() return; joining first would wait for as long
    // as the statement runs.
    cell(admin(), "select pg_terminate_backend(" + std::to_string(pid_) + ")");
    if (thread_.joinable()) thread_.join();
}

void ServerSession::start(const std::string& sql) {
    thread_ = std::thread([this, sql] {
        auto r = conn_.exec(sql);
        error_ = r ? "" : r.error();
        // Set last: once the atomic flag reads true, error_ is completely written.
        finished_ = true;
    });
}

std::optional<std::string> ServerSession::outcome(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!finished_ && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!finished_) return std::nullopt;
    // Joining uses up the thread, so a result is collected once; after a timeout the thread is
    // untouched and outcome() may be called again.
    thread_.join();
    return error_;
}

std::string profileJson(const std::string& host, const std::string& db, const std::string& user,
                        const std::string& secret) {
    return "{\"secret\":\"" + secret + "\",\"hostname\":\"" + host + "\",\"databaseName\":\"" + db +
           "\",\"username\":\"" + user + "\"}";
}

std::string profileJson(const model::HostDetails& profile) {
    return profileJson(profile.Hostname, profile.DatabaseName, profile.Username, profile.Secret);
}

}  // namespace quillmoor::testing
