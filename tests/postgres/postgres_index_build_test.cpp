// An index build on a large table, watched from another session: its phase and how far it has
// gone, as the activity tab's progress part shows them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "cluster_facts.hpp"
#include "live/screen/activity_tab.hpp"
#include "monitor/progress.hpp"
#include "platform/pg/connection.hpp"

namespace quillmoor::monitor {
namespace {
namespace pg = platform::pg;
using namespace std::chrono_literals;

pg::Connection admin() {
    auto conn = pg::Connection::open(pg::ConnectSettings{testing::adminConnInfo(), {}});
    if (!conn) throw std::runtime_error(conn.error());
    return std::move(conn).value();
}

std::string run(pg::Connection& conn, const std::string& sql) {
    auto result = conn.exec(sql);
    if (!result) throw std::runtime_error(sql + ": " + result.error());
    if (result.value().rowCount() == 0 || result.value().isNull(0, 0)) return "";
    return result.value().text(0, 0).value();
}

// The tab's lines as drawn on a canvas wide enough for the whole progress line.
std::string activityScreen(const ProgressSample& progress) {
    live::screen::ActivityFigures figures;
    figures.progress = &progress;
    platform::dash::Canvas canvas(140, 30);
    platform::dash::TableView view;
    live::screen::drawActivity(canvas, canvas.bounds(), true, figures, view, platform::dash::unicodeGlyphs());
    std::string all;
    for (const auto& line : canvas.lines()) all += line + "\n";
    return all;
}

TEST(IndexBuild, ALargeTablesBuildShowsItsPhaseAndAPercentageOnTheWay) {
    pg::Connection watcher = admin();
    const std::string table = "build_large_" + std::to_string(::getpid());
    // Three million rows, unlogged: made in a few seconds, and an index build scans them for long
    // enough to be read midway several times.
    run(watcher, "CREATE UNLOGGED TABLE " + table +
                     " AS SELECT g AS id, g % 1000 AS bucket FROM generate_series(1, 3000000) g");
    pg::Connection builder = admin();
    const std::int64_t builderPid = std::stoll(run(builder, "SELECT pg_backend_pid()"));
    // One process and the least sort memory: the build reports from one backend, and spills its
    // sort, which slows the scan down.
    run(builder, "SET max_parallel_maintenance_workers = 0; SET maintenance_work_mem = '1MB'; SELECT 1");
    const int version = std::stoi(run(watcher, "SHOW server_version_num"));
    const Exec exec = [&watcher](std::string_view sql) { return watcher.exec(sql); };

    auto build = std::async(std::launch::async, [&builder, &table] {
        auto r = builder.exec("CREATE INDEX " + table + "_id ON " + table + " (id)");
        return r ? std::string("ok") : r.error();
    });
    std::optional<ProgressSample> midway;
    std::string phases;
    while (!midway && build.wait_for(5ms) != std::future_status::ready) {
        auto sample = sampleProgress(exec, version, 2000ms);
        ASSERT_TRUE(sample) << sample.error();
        for (const auto& p : sample.value().commands) {
            if (p.pid != builderPid) continue;
            if (phases.find(p.phase) == std::string::npos) phases += p.phase + "; ";
            const auto done = fractionDone(p);
            if (done && *done >= 0.01 && *done <= 0.99) midway = sample.value();
        }
    }
    EXPECT_EQ(build.get(), "ok");
    run(watcher, "DROP TABLE " + table);
    ASSERT_TRUE(midway) << "phases seen: " << phases;

    const Progress* found = nullptr;
    for (const auto& p : midway->commands)
        if (p.pid == builderPid) found = &p;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->command, "CREATE INDEX");
    EXPECT_EQ(found->relation, "public." + table);
    EXPECT_EQ(found->phase.rfind("building index", 0), 0u) << found->phase;
    EXPECT_EQ(found->unit, "blocks");
    EXPECT_GT(found->total, found->done);

    // The tab names the build, its table, how far it has gone and its phase on one line.
    const std::string screen = activityScreen(*midway);
    std::smatch line;
    ASSERT_TRUE(std::regex_search(screen, line,
                                  std::regex(std::to_string(builderPid) + " CREATE INDEX public\\." + table +
                                             "  ([0-9.]+)%  (building index[^\n]*)")))
        << screen;
    const double percent = std::stod(line[1].str());
    EXPECT_GT(percent, 0);
    EXPECT_LT(percent, 100);
    EXPECT_NE(line[2].str().find(found->phase), std::string::npos) << line[2].str();
}

}  // namespace
}  // namespace quillmoor::monitor
