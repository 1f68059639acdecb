// The disk figures on a database with many tables: which tables are measured, and what it costs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "cluster_facts.hpp"
#include "monitor/sampler.hpp"
#include "platform/pg/connection.hpp"

namespace quillmoor::monitor {
namespace {
namespace pg = platform::pg;
using testing::clusterFact;

pg::Connection connectTo(const std::string& database) {
    pg::ConnectSettings settings;
    settings.conninfo = "host='" + clusterFact("socket_dir") + "' port=5432 dbname=" + database;
    settings.extra = {{"user", clusterFact("admin_user")}};
    auto conn = pg::Connection::open(settings);
    if (!conn) throw std::runtime_error(conn.error());
    return std::move(conn).value();
}

void run(pg::Connection& conn, const std::string& sql) {
    auto done = conn.exec(sql);
    if (!done) throw std::runtime_error(sql + ": " + done.error());
}

TEST(MonitorDisk, OnlyTheTablesTheCatalogueCallsLargestAreMeasuredAndTheLargestComeOut) {
    // In a schema of its own, in the fixture's second database: a database of its own would
    // show on the disk tabs of the live-view tests running beside this one.
    pg::Connection conn = connectTo("qm_scram");
    run(conn,
        "SET client_min_messages = warning; CREATE SCHEMA IF NOT EXISTS qm_disk; "
        "DO $$ BEGIN FOR i IN 1..40 LOOP "
        "EXECUTE format('CREATE TABLE IF NOT EXISTS qm_disk.small%s AS SELECT generate_series(1, 700) AS "
        "id', i); "
        "END LOOP; END $$; "
        // One large by its rows, one whose bytes are nearly all out of line (TOAST).
        "CREATE TABLE IF NOT EXISTS qm_disk.wide AS SELECT generate_series(1, 20000) AS id; "
        "CREATE TABLE IF NOT EXISTS qm_disk.toasted (id int, doc text); "
        "ALTER TABLE qm_disk.toasted ALTER doc SET STORAGE EXTERNAL; TRUNCATE qm_disk.toasted; "
        "INSERT INTO qm_disk.toasted SELECT i, repeat(md5(i::text), 2000) FROM generate_series(1, 100) i");
    // The catalogue's page counts are what VACUUM and ANALYZE leave there.
    run(conn, "VACUUM ANALYZE qm_disk.wide");
    run(conn, "VACUUM ANALYZE qm_disk.toasted");
    // The small tables have more heap pages than the TOAST-heavy one: only its TOAST pages can
    // make it a candidate.
    run(conn, "ANALYZE");
    SampleOptions options;
    options.tableLimit = 2;  // six candidates out of 42 tables
    const Exec exec = [&conn](std::string_view sql) { return conn.exec(sql); };
    auto s = takeSnapshot(exec, true, options);
    ASSERT_TRUE(s.ok()) << s.error();
    ASSERT_TRUE(s.value().tables);
    const auto& tables = *s.value().tables;
    ASSERT_EQ(tables.size(), 2u);
    std::vector<std::string> names = {tables[0].name, tables[1].name};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"qm_disk.toasted", "qm_disk.wide"}));
    for (const TableStat& t : tables) EXPECT_GT(t.totalBytes, 500'000) << t.name;
    EXPECT_GE(tables[0].totalBytes, tables[1].totalBytes);
}

}  // namespace
}  // namespace quillmoor::monitor
