// Load and measurement for the server sampler: holds client sessions open in given states, and
// takes snapshots against a server while timing the client's CPU per snapshot.
//
//   monitor_bench hold N CONNINFO...    opens N sessions (see holdSessions), taking the
//                                       connection strings in turn, prints "ready", then reads
//                                       commands from standard input: "quiet" leaves every session
//                                       idle; end of input closes them all
//   monitor_bench sql                   prints the two sampling statements, one a line
//   monitor_bench sample CONNINFO [--count K] [--interval-ms MS] [--disk-every D] [--json]
//                                       takes K snapshots (default 30) MS apart (default 0) and
//                                       prints the client CPU and round trip per snapshot;
//                                       --json decodes an equivalent one-row JSON sample instead;
//                                       --server-stats adds the server's execution time from
//                                       pg_stat_statements (the role must be allowed to reset it)
//   monitor_bench tabs HOST DATABASE USER PASSWORD STATS_CONNINFO [--count K] [--interval-ms MS]
//                                       each tab of the live view in turn through its own sampler
//                                       (see runTabCosts), K refreshes (default 100) MS apart
//                                       (default 20); STATS_CONNINFO reaches a role that may reset
//                                       pg_stat_statements
//
// The session holder speaks to the client library directly (it needs asynchronous queries,
// which the program's own pool does not offer); the sampler goes through that pool.
#include <libpq-fe.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "monitor/sampler.hpp"
#include "platform/pg/pool.hpp"
#include "tab_cost.hpp"

namespace {
namespace monitor = quillmoor::monitor;
namespace pg = quillmoor::platform::pg;

// Ends the whole process with status 1. The callers rely on it not returning: after a failed check
// they go straight on to use the result or connection.
[[noreturn]] void die(const std::string& why) {
    std::cerr << "monitor_bench: " << why << "\n";
    std::exit(1);
}

// --- hold -------------------------------------------------------------------------------------

void mustExec(PGconn* conn, const char* sql) {
    // PQexec runs every statement in the string but hands back only the last result, or the error
    // at which it stopped, so one status check covers a string such as "BEGIN; SELECT 1". A null
    // result reads as a fatal error and is caught too.
    PGresult* r = PQexec(conn, sql);
    const auto status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        die(std::string(sql) + ": " + PQerrorMessage(conn));
    PQclear(r);
}

// Sends the statement without waiting for its result, so one thread can leave many sessions busy.
// The connection takes no other command until its results have been read, which cancel does
// through drain.
void mustSend(PGconn* conn, const char* sql) {
    if (PQsendQuery(conn, sql) == 0) die(std::string(sql) + ": " + PQerrorMessage(conn));
}

// PQgetResult blocks until the running statement has ended and returns null once nothing is left.
// Only then does the connection accept a new command. On a connection with nothing pending the
// loop ends at once.
void drain(PGconn* conn) {
    while (PGresult* r = PQgetResult(conn)) PQclear(r);
}

// Asks the server to stop the session's running statement and waits until it has. A successful
// PQcancel means only that the request was sent, so drain does the waiting. It also discards the
// error result that the cancelled statement leaves, which is expected here and must not reach
// mustExec.
void cancel(PGconn* conn) {
    PGcancel* c = PQgetCancel(conn);
    char error[256];
    if (c == nullptr || PQcancel(c, error, sizeof error) == 0) die(std::string("cancel: ") + error);
    PQfreeCancel(c);
    drain(conn);
}

// What a session is left doing, which also decides how "quiet" undoes it: active and blocked have
// a statement still running and need a cancel, idleInTransaction and blocker have an open
// transaction and need a ROLLBACK, and idle needs nothing.
enum class Role { idle, active, idleInTransaction, blocker, blocked };

// The sessions: one holds a row lock and one waits for it; a tenth run a long pg_sleep, a tenth
// sit idle in a transaction, the rest are idle.
int holdSessions(const std::vector<std::string>& conninfos, int n) {
    // The blocker and the blocked session take the first two places, so fewer than two cannot be
    // filled.
    if (n < 2) die("hold needs at least 2 sessions");
    std::vector<Role> roles(static_cast<std::size_t>(n), Role::idle);
    roles[0] = Role::blocker;
    roles[1] = Role::blocked;
    // At least one, so small counts still get an active session. With n = 200, tenth is 20:
    // sessions 2 to 21 are active, 22 to 41 idle in a transaction, and the other 158 idle. With n
    // = 3 the one session left over is active.
    const int tenth = std::max(1, n / 10);
    for (int i = 2; i < n; ++i) {
        if (i < 2 + tenth)
            roles[static_cast<std::size_t>(i)] = Role::active;
        else if (i < 2 + 2 * tenth)
            roles[static_cast<std::size_t>(i)] = Role::idleInTransaction;
    }

    {
        // The lock table is made on a connection of its own, closed before the sessions open, so
        // it is not one of the n. It is made through the first connection string only. Session 1
        // uses the second string if there is one, so that string has to reach the same database
        // with a role that may update the table.
        PGconn* setup = PQconnectdb(conninfos[0].c_str());
        if (PQstatus(setup) != CONNECTION_OK) die(PQerrorMessage(setup));
        // The statements can be repeated: an existing table and row are kept, and the raised
        // message level silences the notice about the table already being there.
        mustExec(setup,
                 "SET client_min_messages = warning; CREATE TABLE IF NOT EXISTS qm_bench_lock (id int "
                 "PRIMARY KEY); "
                 "INSERT INTO qm_bench_lock VALUES (1) ON CONFLICT DO NOTHING");
        PQfinish(setup);
    }

    // Indexed like roles, so the same i names a session's role and its connection in every loop
    // below.
    std::vector<PGconn*> conns(static_cast<std::size_t>(n), nullptr);
    std::atomic<int> next{0};
    std::vector<std::thread> openers;
    // Eight threads share the opening, since each PQconnectdb waits for its own handshake. The
    // atomic counter hands each index out once, so every thread writes slots of its own and conns
    // needs no lock.
    for (int t = 0; t < 8; ++t) {
        openers.emplace_back([&] {
            for (int i; (i = next++) < n;) {
                PGconn* c = PQconnectdb(conninfos[static_cast<std::size_t>(i) % conninfos.size()].c_str());
                if (PQstatus(c) != CONNECTION_OK)
                    die(std::string("session ") + std::to_string(i) + ": " + PQerrorMessage(c));
                conns[static_cast<std::size_t>(i)] = c;
            }
        });
    }
    // The join makes every slot of conns filled and visible to this thread before load reads it.
    for (auto& t : openers) t.join();

    // Puts each session into its state, in index order. The order matters for the first two:
    // mustExec returns only when session 0 holds the row lock, so the UPDATE that session 1 then
    // sends has to wait for it.
    auto load = [&] {
        for (int i = 0; i < n; ++i) {
            PGconn* c = conns[static_cast<std::size_t>(i)];
            switch (roles[static_cast<std::size_t>(i)]) {
                case Role::idle:
                    break;
                case Role::active:
                    // Sleeps for a day (86400 s), so the session stays active until it is
                    // cancelled. It is sent rather than executed, as waiting for it would stop the
                    // loop here.
                    mustSend(c, "SELECT pg_sleep(86400)");
                    break;
                case Role::idleInTransaction:
                    // The transaction is left open after its last statement has finished, which
                    // the server reports as idle in transaction.
                    mustExec(c, "BEGIN; SELECT 1");
                    break;
                case Role::blocker:
                    // Setting id to itself takes the row lock without changing the data, and the
                    // open transaction keeps the lock.
                    mustExec(c, "BEGIN; UPDATE qm_bench_lock SET id = id WHERE id = 1");
                    break;
                case Role::blocked:
                    mustSend(c, "UPDATE qm_bench_lock SET id = id WHERE id = 1");
                    break;
            }
        }
    };
    load();
    // endl flushes, so a program reading this through a pipe sees the line at once and can start
    // measuring.
    std::cout << "ready " << n << std::endl;

    // Lines other than "quiet" are ignored. The load is not started again afterwards, and a second
    // "quiet" finds nothing running and no transaction open.
    for (std::string line; std::getline(std::cin, line);) {
        if (line != "quiet") continue;
        // Running statements are cancelled before any ROLLBACK. In the other order the blocker's
        // ROLLBACK would give the row to the waiting UPDATE, which would then finish by itself
        // instead of being cancelled.
        for (int i = 0; i < n; ++i) {
            const Role r = roles[static_cast<std::size_t>(i)];
            if (r == Role::active || r == Role::blocked) cancel(conns[static_cast<std::size_t>(i)]);
        }
        for (int i = 0; i < n; ++i) {
            const Role r = roles[static_cast<std::size_t>(i)];
            if (r == Role::idleInTransaction || r == Role::blocker)
                mustExec(conns[static_cast<std::size_t>(i)], "ROLLBACK");
        }
        std::cout << "quiet" << std::endl;
    }
    for (PGconn* c : conns) PQfinish(c);
    return 0;
}

// --- sample -----------------------------------------------------------------------------------

double cpuSeconds() {
    // CPU time of all threads of the process, user and system together. Time spent waiting for the
    // server does not count, which separates this figure from the round trip.
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The same sessions sample as one row of JSON, for comparison with the row form.
std::string jsonStatement(const monitor::SampleOptions& o) {
    // Used twice in the statement: left() cuts the query text to this length, and the length
    // comparison reports whether anything was cut.
    const std::string limit = std::to_string(o.queryTextLimit);
    // Both settings are local to the transaction, and the two statements sent as one string share
    // one, so the settings cover the sample and then lapse. The materialized CTE reads the
    // activity once for both lists. A session waiting on a lock counts only as such, whatever its
    // state, so the five counts of a user do not overlap. Idle sessions and the sampling session
    // itself are left out of the backends list, and blocking pids are asked for only where a
    // session waits on a lock.
    return "SELECT pg_catalog.set_config('statement_timeout', '" +
           std::to_string(o.statementTimeout.count()) +
           "', true), pg_catalog.set_config('search_path', 'pg_catalog, pg_temp', true); "
           "WITH a AS MATERIALIZED ("
           "SELECT pid, usesysid, datid, client_addr, client_hostname, application_name, state, "
           "wait_event_type, wait_event, query_start, xact_start, "
           "CASE WHEN state IS DISTINCT FROM 'idle' THEN query END AS query FROM pg_stat_get_activity(NULL) "
           "WHERE usesysid IS NOT NULL AND (backend_type = 'client backend' OR backend_type IS NULL)) "
           "SELECT json_build_object("
           "'used', (SELECT sum(numbackends) FROM pg_stat_database), "
           "'max', current_setting('max_connections')::int8, "
           "'uptime', extract(epoch FROM now() - pg_postmaster_start_time())::int8, "
           "'standby', pg_is_in_recovery(), 'epoch', extract(epoch FROM now())::float8, "
           "'version', current_setting('server_version'), 'db', current_database(), 'user', current_user, "
           "'users', (SELECT json_agg(json_build_array(pg_get_userbyid(usesysid), ac, id, it, lk, ot)) FROM "
           "(SELECT usesysid, "
           "count(*) FILTER (WHERE wait_event_type IS DISTINCT FROM 'Lock' AND state = 'active') ac, "
           "count(*) FILTER (WHERE wait_event_type IS DISTINCT FROM 'Lock' AND state = 'idle') id, "
           "count(*) FILTER (WHERE wait_event_type IS DISTINCT FROM 'Lock' AND state LIKE 'idle in "
           "transaction%') it, "
           "count(*) FILTER (WHERE wait_event_type = 'Lock') lk, "
           "count(*) FILTER (WHERE wait_event_type IS DISTINCT FROM 'Lock' AND (state IS NULL "
           "OR state NOT IN ('active', 'idle') AND state NOT LIKE 'idle in transaction%')) ot "
           "FROM a GROUP BY usesysid) g), "
           "'backends', (SELECT json_agg(json_build_array(pid, length(query) > " +
           limit +
           ", "
           "extract(epoch FROM now() - CASE WHEN state LIKE 'idle in transaction%' THEN xact_start "
           "ELSE query_start END)::float8, pg_get_userbyid(usesysid), (SELECT datname FROM pg_database WHERE "
           "oid = datid), "
           "coalesce(client_hostname, host(client_addr)), "
           "application_name, state, wait_event_type, wait_event, left(query, " +
           limit +
           "), "
           "CASE WHEN wait_event_type = 'Lock' THEN pg_blocking_pids(pid) END)) "
           "FROM a WHERE state IS DISTINCT FROM 'idle' AND pid <> pg_backend_pid()))";
}

// SQL nulls arrive as JSON null, on which get would throw; they become an empty string here.
std::string str(const nlohmann::json& j) { return j.is_string() ? j.get<std::string>() : std::string(); }

// Takes one sample with a single call and decodes it by position: the indexes into u and b below
// have to match the order of the json_build_array arguments in jsonStatement. A failed query, cell
// or parse comes back as a failure. Disk figures are not part of this form.
quillmoor::platform::sys::Result<monitor::Snapshot> jsonSnapshot(pg::Pool& pool,
                                                                 const monitor::SampleOptions& o) {
    using R = quillmoor::platform::sys::Result<monitor::Snapshot>;
    auto result = pool.exec(jsonStatement(o));
    if (!result) return R::failure(result.error());
    auto cell = result.value().text(0, 0);
    if (!cell) return R::failure(cell.error());
    // Nesting here is at most three deep; the depth cap bounds a hostile document's cost.
    std::size_t depth = 0;
    bool tooDeep = false;
    // The parser calls this for each event, with depth 0 for the outermost object; the list of
    // blocking pids inside a backend's row is at 3. Once tooDeep is set it stays set, so
    // everything after that is refused as well.
    auto cap = [&](int d, nlohmann::json::parse_event_t event, nlohmann::json&) {
        if (event == nlohmann::json::parse_event_t::object_start ||
            event == nlohmann::json::parse_event_t::array_start)
            depth = static_cast<std::size_t>(d);
        if (depth > 8) tooDeep = true;
        return !tooDeep;
    };
    // With exceptions turned off, malformed text gives a discarded value, which the next line
    // turns into a failure.
    nlohmann::json doc = nlohmann::json::parse(cell.value(), cap, false);
    if (doc.is_discarded() || tooDeep) return R::failure("bad JSON sample");
    monitor::Snapshot s;
    s.connectionsUsed = doc.value("used", std::int64_t{0});
    s.maxConnections = doc.value("max", std::int64_t{0});
    s.server.uptimeSeconds = doc.value("uptime", std::int64_t{0});
    s.server.standby = doc.value("standby", false);
    s.serverEpochSeconds = doc.value("epoch", 0.0);
    s.server.version = str(doc["version"]);
    s.server.database = str(doc["db"]);
    s.server.user = str(doc["user"]);
    // json_agg over no rows gives null, and looping over a JSON null visits nothing, so an empty
    // list needs no case of its own. The same holds for the backends.
    for (const auto& u : doc["users"]) {
        s.users.push_back({str(u[0]), u[1].get<std::int64_t>(), u[2].get<std::int64_t>(),
                           u[3].get<std::int64_t>(), u[4].get<std::int64_t>(), u[5].get<std::int64_t>()});
    }
    for (const auto& b : doc["backends"]) {
        monitor::Backend backend;
        backend.pid = b[0].get<std::int64_t>();
        // The comparison is null when the session has no query text, hence the type check before
        // get.
        backend.queryShortened = b[1].is_boolean() && b[1].get<bool>();
        // Without a start time the duration stays unset, which the sort below tells apart from
        // zero.
        if (b[2].is_number()) backend.durationSeconds = b[2].get<double>();
        backend.user = str(b[3]);
        backend.database = str(b[4]);
        backend.client = str(b[5]);
        backend.application = str(b[6]);
        backend.state = str(b[7]);
        backend.waitEventType = str(b[8]);
        backend.waitEvent = str(b[9]);
        backend.query = str(b[10]);
        if (b[11].is_array())
            for (const auto& p : b[11]) backend.blockedBy.push_back(p.get<std::int64_t>());
        s.backends.push_back(std::move(backend));
    }
    // Longest running first. A session without a duration counts as -1 and goes last: 0.3, none
    // and 12.5 come out as 12.5, 0.3, none.
    std::sort(s.backends.begin(), s.backends.end(), [](const monitor::Backend& a, const monitor::Backend& b) {
        return a.durationSeconds.value_or(-1) > b.durationSeconds.value_or(-1);
    });
    return R::success(std::move(s));
}

// The yardstick for the sampling statement: one bare read of every backend's activity.
constexpr const char* bareRead = "SELECT * FROM pg_stat_get_activity(NULL)";

// Takes count snapshots one after another in one of three forms (rows, JSON or the bare read) and
// prints the averages. The count has to be at least 1, as the averages divide by it; main sees to
// that. Every failure ends the program through die.
int sample(const std::string& conninfo, int count, int intervalMs, int diskEvery, bool json, bool serverStats,
           bool bare = false) {
    auto pool = pg::Pool::create(pg::ConnectSettings{conninfo, {}});
    if (!pool) die(pool.error());
    int statements = 0;
    // Wraps the pool so that each statement a snapshot runs is counted. The JSON form calls the
    // pool directly and is not counted, which is why its statement figure is not printed.
    monitor::Exec exec = [&](std::string_view sql) {
        ++statements;
        return pool.value()->exec(sql);
    };
    monitor::SampleOptions options;
    auto take = [&](bool disk) -> quillmoor::platform::sys::Result<monitor::Snapshot> {
        // The bare read decodes no fields. It only sizes the list from the row count, so that
        // listed_backends can be printed; users stays 0.
        if (bare) {
            auto rows = exec(bareRead);
            if (!rows) return quillmoor::platform::sys::Result<monitor::Snapshot>::failure(rows.error());
            monitor::Snapshot s;
            s.backends.resize(static_cast<std::size_t>(rows.value().rowCount()));
            return quillmoor::platform::sys::Result<monitor::Snapshot>::success(std::move(s));
        }
        return json ? jsonSnapshot(*pool.value(), options) : monitor::takeSnapshot(exec, disk, options);
    };
    // The first snapshot opens the connection and fills the server's caches; it is not measured.
    if (auto warm = take(diskEvery > 0); !warm) die(warm.error());
    // Drops what the warm-up snapshot counted, so the average covers the measured ones only. The
    // server's statistics are reset at the same point for the same reason.
    statements = 0;
    if (serverStats) {
        auto reset = pool.value()->exec("SELECT pg_stat_statements_reset()");
        if (!reset) die("pg_stat_statements_reset: " + reset.error());
    }

    std::vector<double> cpu, cpuDisk, trip;
    std::size_t backends = 0, users = 0;
    for (int i = 0; i < count; ++i) {
        // The check for zero comes first, as it also guards the modulo. With --disk-every 5 and 30
        // snapshots, numbers 0, 5, 10, 15, 20 and 25 read the disk figures, six in all.
        const bool disk = diskEvery > 0 && i % diskEvery == 0;
        const double before = cpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        auto snap = take(disk);
        // Read straight after the snapshot, so the bookkeeping below is not charged to it.
        const double used = cpuSeconds() - before;
        if (!snap) die(snap.error());
        (disk && !json ? cpuDisk : cpu).push_back(used);
        // Wall time, so it holds the client's decoding as well as the wait for the server.
        trip.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count());
        backends = snap.value().backends.size();
        users = snap.value().users.size();
        // The pause falls outside both measurements.
        if (intervalMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
    }
    auto mean = [](const std::vector<double>& v) {
        double sum = 0;
        for (double x : v) sum += x;
        return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
    };
    // max_element returns the end iterator for an empty list, which must not be dereferenced.
    auto maxOf = [](const std::vector<double>& v) {
        return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
    };
    // Read before the statistics query below, so the peak covers the warm-up and the snapshots but
    // not that query.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("form=%s snapshots=%d listed_backends=%zu users=%zu\n",
                bare   ? "bare"
                : json ? "json"
                       : "rows",
                count, backends, users);
    // Empty when every snapshot took disk figures, as with --disk-every 1; the line is then left
    // out rather than printed as zeros.
    if (!cpu.empty())
        std::printf("client_cpu_ms_per_snapshot mean=%.3f max=%.3f\n", mean(cpu) * 1e3, maxOf(cpu) * 1e3);
    if (!cpuDisk.empty())
        std::printf("client_cpu_ms_per_snapshot_with_disk mean=%.3f max=%.3f n=%zu\n", mean(cpuDisk) * 1e3,
                    maxOf(cpuDisk) * 1e3, cpuDisk.size());
    std::printf("round_trip_ms mean=%.3f max=%.3f\n", mean(trip) * 1e3, maxOf(trip) * 1e3);
    if (!json) std::printf("statements_per_snapshot=%.2f\n", static_cast<double>(statements) / count);
    if (serverStats) {
        // What this role ran since the reset, less the reset and this reading themselves.
        auto stats = pool.value()->exec(
            "SELECT coalesce(sum(calls), 0), coalesce(sum(calls) FILTER (WHERE query NOT LIKE "
            "'%set_config(%'), 0), "
            "coalesce(sum(total_exec_time), 0)::float8 FROM pg_stat_statements "
            "WHERE userid = (SELECT oid FROM pg_roles WHERE rolname = current_user) "
            "AND query NOT LIKE '%pg_stat_statements%'");
        if (!stats) die("pg_stat_statements: " + stats.error());
        // The coalesce calls in the statement keep these cells from being null, so each has a
        // number to parse. With 30 snapshots, 60 calls and 30 of them without set_config, the line
        // reads 2.00 (samples 1.00, settings 1.00).
        const double calls = std::stod(stats.value().text(0, 0).value());
        const double selects = std::stod(stats.value().text(0, 1).value());
        const double execMs = std::stod(stats.value().text(0, 2).value());
        std::printf("server_statements_per_snapshot=%.2f (samples %.2f, settings %.2f)\n", calls / count,
                    selects / count, (calls - selects) / count);
        std::printf("server_exec_ms_per_snapshot=%.3f\n", execMs / count);
    }
    std::printf("peak_rss_kib=%ld\n", usage.ru_maxrss);
    return 0;
}

// Accepts a whole decimal number from 0 to 1000000 and dies on anything else. "12x" fails because
// parsing stops at the x, an empty text because nothing was read, and a number too large for long
// because strtol returns the largest long, which is over the limit. The limit also makes the cast
// to int exact.
int intArg(const char* text) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < 0 || v > 1'000'000) die(std::string("not a count: ") + text);
    return static_cast<int>(v);
}

}  // namespace

// Picks the mode from the first argument and the number of arguments. A known mode with too few
// arguments falls through to the usage text and status 2, while a bad option inside a mode dies
// with status 1.
int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "sql") {
        std::cout << monitor::sessionsStatement() << "\n" << monitor::diskStatement() << "\n";
        return 0;
    }
    // Four arguments mean at least one connection string, which holdSessions needs for its setup
    // and for taking the strings in turn.
    if (argc >= 4 && std::string(argv[1]) == "hold")
        return holdSessions(std::vector<std::string>(argv + 3, argv + argc), intArg(argv[2]));
    if (argc >= 7 && std::string(argv[1]) == "tabs") {
        quillmoor::bench::TabCostOptions options{argv[2], argv[3], argv[4], argv[5], argv[6]};
        for (int i = 7; i < argc; ++i) {
            const std::string a = argv[i];
            // An option that takes a value matches only if another argument follows, so a trailing
            // "--count" is reported as unknown. The ++i steps over the value.
            if (i + 1 < argc && a == "--count")
                options.refreshes = std::max(1, intArg(argv[++i]));
            else if (i + 1 < argc && a == "--interval-ms")
                options.intervalMs = intArg(argv[++i]);
            else
                die("unknown argument " + a);
        }
        return quillmoor::bench::runTabCosts(options);
    }
    if (argc >= 3 && std::string(argv[1]) == "sample") {
        int count = 30, interval = 0, diskEvery = 0;
        bool json = false, serverStats = false, bare = false;
        for (int i = 3; i < argc; ++i) {
            const std::string a = argv[i];
            if (a == "--json")
                json = true;
            else if (a == "--bare")
                bare = true;
            else if (a == "--server-stats")
                serverStats = true;
            else if (i + 1 < argc && a == "--count")
                count = std::max(1, intArg(argv[++i]));
            else if (i + 1 < argc && a == "--interval-ms")
                interval = intArg(argv[++i]);
            else if (i + 1 < argc && a == "--disk-every")
                diskEvery = intArg(argv[++i]);
            else
                die("unknown argument " + a);
        }
        return sample(argv[2], count, interval, diskEvery, json, serverStats, bare);
    }
    std::cerr
        << "usage: monitor_bench sql | hold N CONNINFO... | sample CONNINFO [--count K] [--interval-ms MS] "
           "[--disk-every D] [--json] [--bare] [--server-stats] | tabs HOST DATABASE USER PASSWORD "
           "STATS_CONNINFO [--count K] [--interval-ms MS]\n";
    return 2;
}
