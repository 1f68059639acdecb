// Tests of the other tabs' figures in a recording: what was read with a sample comes back with
// it, a sample whose tab was not shown comes back with none, and the top statements are written
// as a change yet rebuilt whole.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "process.hpp"
#include "record/recorder.hpp"
#include "record/replay.hpp"

namespace quillmoor::record {
namespace {

using namespace std::chrono_literals;
const auto kStart = std::chrono::system_clock::from_time_t(1'800'000'000);

monitor::StatementStat statement(std::int64_t id, std::int64_t calls, double totalMs, std::string query) {
    monitor::StatementStat s;
    s.queryId = id;
    s.userId = 10;
    s.databaseId = 20;
    s.topLevel = id != 3;
    s.user = "app";
    s.database = "shop";
    s.query = std::move(query);
    s.calls = calls;
    s.totalMs = totalMs;
    s.rows = calls * 2;
    s.sharedHit = calls * 7;
    s.sharedRead = calls;
    s.tempBlocks = id == 1 ? 4 : 0;
    return s;
}

monitor::TabFigures statements(double epoch, std::vector<monitor::StatementStat> list) {
    monitor::TabFigures f;
    f.statements = monitor::StatementsSample{epoch, 200, std::move(list)};
    f.progress = monitor::ProgressSample{epoch, {}};
    return f;
}

monitor::TabFigures lockTab() {
    monitor::TabFigures f;
    f.locks = std::vector<monitor::LockInfo>{{4243, "AccessShareLock", "public.orders", false, 12.5},
                                             {4244, "ShareLock", "transaction 991", false, std::nullopt}};
    return f;
}

monitor::TabFigures replicationTab() {
    monitor::TabFigures f;
    monitor::ReplicationSample r;
    r.senders = {
        {77, "standby1", "10.0.0.9", "streaming", "async", 0, 8192, 8192, 16384, 0.5, 0.75, std::nullopt},
        {78, "", "", "catchup", "async", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         std::nullopt, std::nullopt}};
    r.slots = {{"standby1_slot", "physical", "", true, 16384, "reserved", 120},
               {"decoder", "logical", "shop", false, std::nullopt, "", std::nullopt}};
    f.replication = r;
    return f;
}

monitor::TabFigures standbyReplication() {
    monitor::TabFigures f;
    monitor::ReplicationSample r;
    r.standby = true;
    r.position = monitor::StandbyPosition{4096, 1.5, "2027-01-15 08:00:10.123+00", true};
    f.replication = r;
    return f;
}

monitor::TabFigures diskTab() {
    monitor::TabFigures f;
    monitor::WraparoundSample w;
    w.freezeMaxAge = 150'000'000;
    w.databases = {{"shop", 180'000'000}, {"postgres", 9000}};
    w.tables = {{"public.orders", 170'000'000}};
    w.oldestBackendXminAge = 5000;
    w.oldestBackendPid = 4242;
    w.oldestSlot = "standby1_slot";
    w.oldestSlotXminAge = 120;
    f.wraparound = w;
    return f;
}

monitor::TabFigures failed() {
    monitor::TabFigures f;
    f.statementsNote = "pg_stat_statements is not installed: CREATE EXTENSION pg_stat_statements";
    f.progress = monitor::ProgressSample{
        1012, {{31337, "CREATE INDEX", "shop", "public.orders", "building index", 500, 2000, "blocks"}}};
    f.errors = {"progress: canceling statement due to statement timeout",
                "replication: permission denied\nDETAIL: only superusers may read it"};
    return f;
}

// The tab each sample was read with: the activity tab for the first three (statement 3 leaving
// at the third), nothing shown at the fourth, the activity tab again, then every other tab.
std::vector<std::optional<monitor::TabFigures>> figures() {
    return {
        statements(1000, {statement(1, 100, 900, "select a"), statement(2, 50, 400, "select b"),
                          statement(3, 10, 20, "select c")}),
        statements(1002, {statement(1, 130, 1000, "select a"), statement(2, 50, 400, "select b"),
                          statement(3, 10, 20, "select c")}),
        statements(1004, {statement(1, 160, 1100, "select a"), statement(2, 51, 402, "select b")}),
        std::nullopt,
        statements(1008, {statement(1, 200, 1300, "select a"), statement(3, 12, 25, "select c")}),
        lockTab(),
        replicationTab(),
        standbyReplication(),
        diskTab(),
        failed(),
        monitor::TabFigures{},  // a tab was shown and read nothing: the locks tab while nobody waited
    };
}

monitor::Snapshot sample(int n, const std::optional<monitor::TabFigures>& f) {
    monitor::Snapshot s;
    s.takenAt = kStart + std::chrono::seconds(2 * n);
    s.serverEpochSeconds = 1000.0 + 2 * n;
    s.server.version = "15.10";
    if (f) s.tabs = std::make_shared<const monitor::TabFigures>(*f);
    return s;
}

class FiguresTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_.file("r.sqlite");
        auto r = Recorder::create(path_, {"/run/pg", "shop", "watcher"}, 0ms);
        ASSERT_TRUE(r.ok()) << r.error();
        const auto all = figures();
        for (std::size_t n = 0; n < all.size(); ++n) r.value()->add(sample(static_cast<int>(n), all[n]));
    }
    std::string count(const std::string& sql) const {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        std::string out = "error";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }
    quillmoor::testing::TempDir dir_;
    std::string path_;
};

TEST_F(FiguresTest, WhatWasReadWithASampleComesBackWithItAndASampleThatReadNoneHasNone) {
    auto opened = Replay::open(path_);
    ASSERT_TRUE(opened.ok()) << opened.error();
    Replay& replay = *opened.value();
    const auto all = figures();
    ASSERT_EQ(replay.size(), all.size());
    for (std::size_t n = 0; n < all.size(); ++n) {
        SCOPED_TRACE(n);
        const auto got = replay.figuresAt(n);
        if (!all[n]) {
            EXPECT_EQ(got, nullptr);
            EXPECT_EQ(replay.at(n).tabs, nullptr);
            continue;
        }
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(*got, *all[n]);
        ASSERT_NE(replay.at(n).tabs, nullptr);
        EXPECT_EQ(*replay.at(n).tabs, *all[n]);
    }
    EXPECT_EQ(replay.at(0, false).tabs, nullptr);  // figures only: the header's
}

TEST_F(FiguresTest, StatementsAreWrittenOnlyWhereTheyMovedOrAReadingStartsAgain) {
    // Three at the first reading, the one that moved at the second, two at the third (one moved
    // a little, one moved a lot), both again after the sample that did not read them.
    EXPECT_EQ(count("SELECT group_concat(sample || ':' || query_id, ' ') FROM statements"),
              "1:1 1:2 1:3 2:1 3:1 3:2 5:1 5:3");
    EXPECT_EQ(count("SELECT group_concat(sample || ':' || query_id, ' ') FROM statement_ends"), "3:3");
    // Each text once, the statements' and the sessions' alike.
    EXPECT_EQ(count("SELECT count(*) FROM texts WHERE text = 'select a'"), "1");
    EXPECT_EQ(count("SELECT count(*) FROM tab_samples"), "10");
    EXPECT_EQ(count("SELECT count(*) FROM names WHERE name = 'standby1_slot'"), "1");
}

}  // namespace
}  // namespace quillmoor::record
