// Tests of reading a recording back: every sample rebuilt as it was recorded, sessions that
// went and came back, disk figures, and files that are not recordings.
#include "record/replay.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace quillmoor::record {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
const auto kStart = std::chrono::system_clock::from_time_t(1'800'000'000);

monitor::Backend session(std::int64_t pid, std::string state, double seconds, std::string query,
                         std::vector<std::int64_t> blockedBy = {}) {
    monitor::Backend b;
    b.pid = pid;
    b.startedMicros = 1'700'000'000'000'000 + pid;
    b.userId = 16384;
    b.user = "app";
    b.database = "shop";
    b.client = "10.0.0.7";
    b.application = "psql";
    b.state = std::move(state);
    b.durationSeconds = seconds;
    b.query = std::move(query);
    b.blockedBy = std::move(blockedBy);
    if (!b.blockedBy.empty()) {
        b.waitEventType = "Lock";
        b.waitEvent = "transactionid";
    }
    return b;
}

// Sample n, 2 s apart: 4242 holds a row until it goes at n = 3 and comes back at n = 5; two
// sessions wait on it at n = 1 and 2; 5000 changes its statement every time.
monitor::Snapshot sample(int n) {
    monitor::Snapshot s;
    s.takenAt = kStart + std::chrono::seconds(2 * n);
    s.tookFor = 1500us;
    s.serverEpochSeconds = 1000.0 + 2 * n;
    s.server = {"15.10", 3600 + 2 * n, false, 0, false, "shop", "watcher"};
    s.connectionsUsed = 5 + n;
    s.maxConnections = 100;
    s.superuserReserved = 3;
    s.users = {{"app", 1 + n, 1, 1, n >= 1 && n < 3 ? 2 : 0, 0}};
    if (n < 3 || n == 5) s.backends.push_back(session(4242, "idle in transaction", 10.0 + 2 * n, "update a"));
    if (n >= 1 && n < 3) {
        s.backends.push_back(session(4243, "active", 2.0 * (n - 1), "update b", {4242}));
        s.backends.push_back(session(4244, "active", 2.0 * (n - 1), "update b", {4242, 4243}));
    }
    s.backends.push_back(session(5000, "active", 0.5, "select " + std::to_string(n)));
    s.backends.back().queryShortened = n % 2 == 1;
    s.backends.back().queryCutByServer = n == 3;
    s.backends.back().backendType = n == 4 ? "autovacuum worker" : "";
    if (n == 2) {
        s.server.databaseBytes = 8192;
        s.server.databaseBytesSampled = true;
        s.databases = std::vector<monitor::DatabaseStat>{{"shop", 8192, 70, 900, 100, true}};
        s.tables = std::vector<monitor::TableStat>{{"public.orders", 4096, 2048, 2048, -1}};
    }
    return s;
}

std::vector<monitor::Backend> byPid(std::vector<monitor::Backend> b) {
    std::sort(b.begin(), b.end(), [](const auto& x, const auto& y) { return x.pid < y.pid; });
    return b;
}

class ReplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qm-replay-XXXXXX";
        dir_ = ::mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string record(int samples) {
        const std::string path = dir_ + "/r.sqlite";
        auto r = Recorder::create(path, {"/run/pg", "shop", "watcher"}, 0ms);
        EXPECT_TRUE(r.ok()) << r.error();
        for (int n = 0; n < samples; ++n) r.value()->add(sample(n));
        return path;
    }
    std::string dir_;
};

TEST_F(ReplayTest, EverySampleComesBackAsItWasRecorded) {
    auto opened = Replay::open(record(6));
    ASSERT_TRUE(opened.ok()) << opened.error();
    Replay& replay = *opened.value();
    EXPECT_EQ(replay.target().host, "/run/pg");
    ASSERT_EQ(replay.size(), 6u);
    for (int n = 0; n < 6; ++n) {
        SCOPED_TRACE(n);
        const monitor::Snapshot want = sample(n);
        const monitor::Snapshot got = replay.at(static_cast<std::size_t>(n));
        EXPECT_EQ(got.takenAt, want.takenAt);
        EXPECT_EQ(got.tookFor, want.tookFor);
        EXPECT_EQ(got.serverEpochSeconds, want.serverEpochSeconds);
        EXPECT_EQ(got.server, want.server);
        EXPECT_EQ(got.connectionsUsed, want.connectionsUsed);
        EXPECT_EQ(got.superuserReserved, want.superuserReserved);
        EXPECT_EQ(got.users, want.users);
        EXPECT_EQ(byPid(got.backends), byPid(want.backends));
        EXPECT_EQ(got.databases, want.databases);
        EXPECT_EQ(got.tables, want.tables);
        // Longest first, as the live view orders them.
        for (std::size_t i = 1; i < got.backends.size(); ++i)
            EXPECT_GE(got.backends[i - 1].durationSeconds.value_or(-1),
                      got.backends[i].durationSeconds.value_or(-1));
    }
    EXPECT_EQ(replay.diskAtOrBefore(1), std::nullopt);
    EXPECT_EQ(replay.diskAtOrBefore(4), 2u);
    EXPECT_EQ(replay.firstDisk(), 2u);
}

TEST_F(ReplayTest, ATimeFindsTheFirstSampleAtOrAfterIt) {
    auto opened = Replay::open(record(4));
    ASSERT_TRUE(opened.ok());
    const Replay& r = *opened.value();
    EXPECT_EQ(r.indexAt(kStart - 1h), 0u);
    EXPECT_EQ(r.indexAt(kStart + 2s), 1u);
    EXPECT_EQ(r.indexAt(kStart + 3s), 2u);
    EXPECT_EQ(r.indexAt(kStart + 1h), 3u);
    EXPECT_EQ(r.takenAt(3), kStart + 6s);
}

TEST_F(ReplayTest, SamplesWhoseTimesAreNotTimesAreLeftOut) {
    const std::string path = record(5);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    for (const char* sql : {"UPDATE samples SET taken_at = 1e999 WHERE id = 2",               // infinite
                            "UPDATE samples SET taken_at = 1 WHERE id = 4",                   // goes back
                            "UPDATE session_rows SET started_at = -1e999 WHERE pid = 4242"})  // no start
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
    auto opened = Replay::open(path);
    ASSERT_TRUE(opened.ok()) << opened.error();
    Replay& r = *opened.value();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r.takenAt(0), kStart);
    EXPECT_EQ(r.takenAt(1), kStart + 4s);
    EXPECT_EQ(r.takenAt(2), kStart + 8s);
    const auto first = r.at(0);
    ASSERT_FALSE(first.backends.empty());
    EXPECT_EQ(first.backends.back().pid, 4242);  // no age: listed last
    EXPECT_FALSE(first.backends.back().durationSeconds.has_value());
}

TEST_F(ReplayTest, WhatIsNotARecordingIsRefusedWithAReason) {
    const std::string text = dir_ + "/notes.txt";
    std::ofstream(text) << "not a database at all, just some words that go on for a while";
    const std::string other = dir_ + "/other.sqlite";
    sqlite3* db = nullptr;
    sqlite3_open(other.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE t (x)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const std::string empty = dir_ + "/empty.sqlite";
    ASSERT_TRUE(Recorder::create(empty, {"h", "d", "u"}).ok());
    for (const std::string& path : {dir_ + "/missing.sqlite", text, other, empty}) {
        const auto r = Replay::open(path);
        EXPECT_FALSE(r.ok()) << path;
        if (!r.ok()) {
            EXPECT_EQ(r.error().rfind(path + ": ", 0), 0u) << r.error();
        }
    }
    EXPECT_NE(Replay::open(empty).error().find("no sample"), std::string::npos);
}

}  // namespace
}  // namespace quillmoor::record
