// What each tab of the live view costs the server per refresh: the view's own sampler is run one
// tab at a time, and the server's own accounts (pg_stat_statements) say what it spent.
#include "tab_cost.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "database/database.hpp"
#include "live/sampler.hpp"
#include "live/screen/state.hpp"
#include "live/source.hpp"
#include "model/forms.hpp"
#include "monitor/sampler.hpp"
#include "platform/pg/connection.hpp"

namespace quillmoor::bench {

namespace {

namespace pg = platform::pg;
using live::screen::LiveTab;

[[noreturn]] void die(const std::string& why) {
    std::cerr << "monitor_bench: " << why << "\n";
    std::exit(1);
}

// The yardstick: what any reading of every session's activity costs at the least.
constexpr const char* bareRead = "SELECT * FROM pg_stat_get_activity(NULL)";

// A statement named by a piece of its text; the first that matches names it.
struct Kind {
    const char* piece;
    const char* name;
};
constexpr Kind kinds[] = {
    {"SELECT * FROM pg_stat_get_activity", "floor"},
    {"set_config(", "time-out and settings"},
    {"pg_stat_progress_", "progress"},
    {".pg_stat_statements(", "top statements"},
    {"pg_extension", "statements extension (once)"},
    {"datfrozenxid", "transaction-ID ages"},
    {"pg_total_relation_size", "disk"},
    {"pg_locks", "awaited locks"},
    {"pg_stat_replication", "replication"},
    {"pg_database_size(current_database())", "sessions with the database size"},
    {"pg_blocking_pids", "sessions"},
    {"server_version_num", "server version (once)"},
    {"pg_backend_pid()", "own pid (once)"},
};

std::string kindOf(const std::string& query) {
    for (const Kind& k : kinds)
        if (query.find(k.piece) != std::string::npos) return k.name;
    return query.substr(0, 60);
}

struct Cost {
    double calls = 0;
    double planMs = 0;
    double execMs = 0;
    // The quickest single planning and execution: on a shared machine, less moved by the load of
    // others than the means are.
    double leastPlanMs = 0;
    double leastExecMs = 0;
    double ms() const { return planMs + execMs; }
};

std::string cell(const pg::QueryResult& r, int row, int column) {
    auto v = r.text(row, column);
    if (!v) die(v.error());
    return v.value();
}

// The server's accounts, on a connection of a role that may reset them.
class Accounts {
public:
    Accounts(const std::string& conninfo, const std::string& watcher) {
        auto conn = pg::Connection::open(pg::ConnectSettings{conninfo, {}});
        if (!conn) die("statistics connection: " + conn.error());
        conn_.emplace(std::move(conn).value());
        if (std::stoi(one("SELECT current_setting('server_version_num')")) < 140000)
            die("the figures need a server of version 14 or later (pg_stat_statements.toplevel)");
        planning_ = one("SELECT current_setting('pg_stat_statements.track_planning')") == "on";
        watcherFilter_ = "userid = (SELECT oid FROM pg_roles WHERE rolname = " + quoteLiteral(watcher) + ")";
    }

    bool planning() const { return planning_; }

    void reset() { one("SELECT pg_stat_statements_reset()"); }

    // What the watching role ran since the reset, by kind. Only top-level statements: with
    // tracking of nested ones on, their time is already in the statement that ran them.
    std::map<std::string, Cost> read() {
        auto r = conn_->exec(
            "SELECT query, calls, total_plan_time, total_exec_time, min_plan_time, min_exec_time "
            "FROM pg_stat_statements WHERE toplevel AND " +
            watcherFilter_);
        if (!r) die("pg_stat_statements: " + r.error());
        std::map<std::string, Cost> out;
        for (int row = 0; row < r.value().rowCount(); ++row) {
            Cost& c = out[kindOf(cell(r.value(), row, 0))];
            const double leastPlan = std::stod(cell(r.value(), row, 4));
            const double leastExec = std::stod(cell(r.value(), row, 5));
            c.leastPlanMs = c.calls > 0 ? std::min(c.leastPlanMs, leastPlan) : leastPlan;
            c.leastExecMs = c.calls > 0 ? std::min(c.leastExecMs, leastExec) : leastExec;
            c.calls += std::stod(cell(r.value(), row, 1));
            c.planMs += std::stod(cell(r.value(), row, 2));
            c.execMs += std::stod(cell(r.value(), row, 3));
        }
        return out;
    }

private:
    std::string one(const std::string& sql) {
        auto r = conn_->exec(sql);
        if (!r) die(sql + ": " + r.error());
        if (r.value().rowCount() < 1) die(sql + ": no row");
        return r.value().isNull(0, 0) ? std::string() : cell(r.value(), 0, 0);
    }
    static std::string quoteLiteral(const std::string& text) {
        std::string out = "'";
        for (char ch : text) out += ch == '\'' ? std::string("''") : std::string(1, ch);
        return out + "'";
    }

    std::optional<pg::Connection> conn_;
    bool planning_ = false;
    std::string watcherFilter_;
};

constexpr std::pair<LiveTab, const char*> tabs[] = {
    {LiveTab::Sessions, "sessions"},
    {LiveTab::Disk, "disk"},
    {LiveTab::Locks, "locks"},
    {LiveTab::Activity, "activity"},
    {LiveTab::Replication, "replication"},
};

// The live view's limits at its default refresh.
live::StatementLimits defaultLimits() {
    const int interval = live::kDefaultInterval;
    live::StatementLimits limits;
    limits.timeout = live::statementTimeout(interval);
    limits.diskTimeout = live::diskStatementTimeout(interval);
    return limits;
}

void printCosts(const std::map<std::string, Cost>& costs, int refreshes, bool skipFloor) {
    Cost total;
    for (const auto& [name, c] : costs) {
        if (skipFloor && name == "floor") continue;
        total.calls += c.calls;
        total.planMs += c.planMs;
        total.execMs += c.execMs;
    }
    const double n = refreshes;
    std::printf(
        "  statements per refresh: %.2f; server time per refresh: %.3f ms (planning %.3f + execution %.3f)\n",
        total.calls / n, total.ms() / n, total.planMs / n, total.execMs / n);
    for (const auto& [name, c] : costs) {
        if (skipFloor && name == "floor") continue;
        std::printf("    %-31s %5.2f per refresh  %7.3f ms per refresh  %7.3f ms per call\n", name.c_str(),
                    c.calls / n, c.ms() / n, c.calls > 0 ? c.ms() / c.calls : 0.0);
    }
}

const Cost& costOf(const std::map<std::string, Cost>& costs, const std::string& name) {
    const auto found = costs.find(name);
    if (found == costs.end() || found->second.calls <= 0) die("no '" + name + "' statement was counted");
    return found->second;
}

double perCall(const std::map<std::string, Cost>& costs, const std::string& name, bool execOnly = false) {
    const Cost& c = costOf(costs, name);
    return (execOnly ? c.execMs : c.ms()) / c.calls;
}

}  // namespace

int runTabCosts(const TabCostOptions& o) {
    model::HostDetails profile{o.password, o.host, o.database, o.user};
    database::Database db = database::New(profile);
    // The floor runs on a handle of its own, so that it never shares a connection with the view.
    database::Database floorDb = database::New(profile);
    Accounts accounts(o.statsConninfo, o.user);
    if (!accounts.planning())
        std::printf("note: pg_stat_statements.track_planning is off; planning time is not counted\n");
    const live::SampleFunction sample = live::poolSampler(db, o.host);
    const live::StatementLimits limits = defaultLimits();

    std::map<std::string, Cost> sessionsTab;
    for (const auto& [tab, name] : tabs) {
        const monitor::Wanted wanted = live::screen::wantedFor(tab);
        // The first samples of a tab ask what is asked once (the extension, the own pid) and
        // fill the server's caches; they are not counted.
        for (int i = 0; i < 3; ++i)
            if (auto s = sample(wanted, limits); !s) die(std::string(name) + ": " + s.error());
        const bool withFloor = tab == LiveTab::Sessions;
        accounts.reset();
        for (int i = 0; i < o.refreshes; ++i) {
            auto s = sample(wanted, limits);
            if (!s) die(std::string(name) + ": " + s.error());
            if (s.value().tabs && !s.value().tabs->errors.empty())
                die(std::string(name) + ": " + s.value().tabs->errors.front());
            if (s.value().diskGivenUp) die(std::string(name) + ": " + *s.value().diskGivenUp);
            if (withFloor)
                if (auto f = floorDb.conn().exec(bareRead); !f) die("floor: " + f.error());
            if (o.intervalMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(o.intervalMs));
        }
        const auto costs = accounts.read();
        std::printf("tab %s, %d refreshes:\n", name, o.refreshes);
        printCosts(costs, o.refreshes, true);
        if (withFloor) sessionsTab = costs;
    }

    // The connected database's size comes with the sessions statement once every 30 s: about one
    // refresh in fifteen at the default 2 s.
    {
        monitor::SampleOptions options;
        options.withDatabaseSize = true;
        options.statementTimeout = limits.timeout * 3 / 4;
        const monitor::VersionedExec exec = [&](const monitor::StatementFor& statement) {
            return db.conn().exec(statement, pg::ExecLimits{limits.timeout, -1});
        };
        accounts.reset();
        const int n = std::max(1, o.refreshes / 5);
        for (int i = 0; i < n; ++i)
            if (auto s = monitor::sampleSessions(exec, options); !s) die("sessions with size: " + s.error());
        const double withSize = perCall(accounts.read(), "sessions with the database size");
        std::printf(
            "sessions statement with the database size (once per %lld s), %d calls: %.3f ms per call\n",
            static_cast<long long>(monitor::databaseSizeEvery.count()), n, withSize);
    }

    const double floor = perCall(sessionsTab, "floor");
    const double sessions = perCall(sessionsTab, "sessions");
    const double floorExec = perCall(sessionsTab, "floor", true);
    const double sessionsExec = perCall(sessionsTab, "sessions", true);
    std::printf(
        "floor, one bare read of pg_stat_get_activity(NULL), interleaved with the sessions tab: %.3f ms "
        "per call (execution %.3f)\n",
        floor, floorExec);
    std::printf("sessions statement: %.3f ms per call (execution %.3f) = %.2fx the floor (execution %.2fx)\n",
                sessions, sessionsExec, sessions / floor, sessionsExec / floorExec);
    const Cost& f = costOf(sessionsTab, "floor");
    const Cost& s = costOf(sessionsTab, "sessions");
    const double leastFloor = f.leastPlanMs + f.leastExecMs, leastSessions = s.leastPlanMs + s.leastExecMs;
    std::printf(
        "quickest single planning + execution: floor %.3f ms, sessions statement %.3f ms (planning %.3f) "
        "= %.2fx\n",
        leastFloor, leastSessions, s.leastPlanMs, leastSessions / leastFloor);
    return 0;
}

}  // namespace quillmoor::bench
