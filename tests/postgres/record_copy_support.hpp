// What the tests of copying recordings into PostgreSQL share: a role and a schema of each test's
// own on the test cluster, recordings made of crafted samples, and counts read from both sides.
#pragma once

#include <gmock/gmock.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cluster_facts.hpp"
#include "platform/pg/connection.hpp"
#include "record/pg_copier.hpp"
#include "record/recorder.hpp"
#include "server_helpers.hpp"

namespace quillmoor::testing {

namespace copytest {

namespace pg = platform::pg;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

inline const std::string kRole = "qm_rec_copier";
inline const std::string kPassword = "copier-pw-31";

/// The first cell of the statement's first row, asked on the administrator's connection.
inline std::string cell(const std::string& sql) { return testing::cell(admin(), sql); }

/// A role that logs in with kPassword and may create schemas in the database `postgres`; the
/// test programs running side by side make it one at a time.
inline void makeRole(const std::string& role) {
    cell("select pg_advisory_lock(7121)");
    if (cell("select count(*) from pg_roles where rolname = '" + role + "'") == "0")
        cell("create role " + role + " login password '" + kPassword + "'");
    cell("grant create on database postgres to " + role);
    cell("select pg_advisory_unlock(7121)");
}

/// The copying role, made once, allowed to create schemas in the database `postgres`.
inline void prepareRole() {
    static bool done = false;
    if (done) return;
    makeRole(kRole);
    done = true;
}

/// A connection string for the copying role with the given password.
inline std::string copierInfo(const std::string& password = kPassword, const std::string& role = kRole) {
    return connInfo(role, password, "postgres");
}

/// Drops the schema so that the test starts from nothing.
inline void dropSchema(const std::string& schema) { cell("drop schema if exists " + schema + " cascade"); }

/// A folder that goes with the test.
class Folder {
public:
    Folder() {
        char pattern[] = "/tmp/qm-reccopy-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~Folder() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

/// The n-th sample: two sessions, one of them waiting on the other from the second sample on.
inline monitor::Snapshot sample(int n) {
    monitor::Snapshot s;
    s.takenAt =
        std::chrono::system_clock::from_time_t(1'800'000'000) + std::chrono::microseconds(2'000'123 * n);
    s.serverEpochSeconds = 1000.0 + 2 * n;
    s.server.version = "15.10";
    s.connectionsUsed = 5 + n;
    s.maxConnections = 100;
    s.users = {{"app", 1, 0, 1, n >= 1 ? 1 : 0, 0}};
    monitor::Backend holder;
    holder.pid = 4242;
    holder.user = "app";
    holder.database = "shop";
    holder.state = "idle in transaction";
    holder.durationSeconds = 10.0 + 2 * n;
    holder.query = "update orders set paid = 1";
    s.backends.push_back(holder);
    monitor::Backend waiter = holder;
    waiter.pid = 4300;
    waiter.state = "active";
    waiter.query = "update orders set paid = " + std::to_string(n);
    if (n >= 1) waiter.blockedBy = {4242};
    s.backends.push_back(waiter);
    return s;
}

/// A recorder that commits every sample.
inline std::unique_ptr<record::Recorder> recorderAt(const std::string& path,
                                                    const std::string& host = "db1") {
    auto made = record::Recorder::create(path, {host, "shop", "watcher"}, std::chrono::milliseconds(0));
    if (!made) throw std::runtime_error(made.error());
    return std::move(made).value();
}

/// A copier of that file into `schema` through `conninfo`.
inline std::unique_ptr<record::PgCopier> copierOf(const std::string& file, const std::string& schema,
                                                  const std::string& conninfo = copierInfo(),
                                                  const std::string& host = "db1") {
    auto destination = record::PgDestination::parse(conninfo);
    if (!destination) throw std::runtime_error(destination.error());
    return std::make_unique<record::PgCopier>(
        std::move(destination).value(),
        record::CopiedRecording{record::newRecordingId(), host, "shop", "watcher", file, 1'800'000'000.5},
        schema);
}

/// The rows of one table of a recording file.
inline std::int64_t fileRows(const std::string& file, const std::string& table) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, ("SELECT count(*) FROM " + table).c_str(), -1, &st, nullptr);
    const std::int64_t n = st && sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

/// Every table of the file with its rows and its last rowid ("<table>=<rows>/<last rowid>"),
/// by name; the tables with no rows left out.
inline std::vector<std::string> fileTables(const std::string& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::vector<std::string> names, out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &st,
                       nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    for (const auto& name : names) {
        sqlite3_prepare_v2(db, ("SELECT count(*), max(rowid) FROM \"" + name + "\"").c_str(), -1, &st,
                           nullptr);
        if (st && sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int64(st, 0) > 0)
            out.push_back(name + "=" + std::to_string(sqlite3_column_int64(st, 0)) + "/" +
                          std::to_string(sqlite3_column_int64(st, 1)));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

/// Runs statements on the file through a connection of its own, as another writer would.
inline void onFile(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string why = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error(sql + ": " + why);
}

}  // namespace copytest
}  // namespace quillmoor::testing
