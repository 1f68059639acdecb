// Size and cost of a recording: an hour of a server with 200 sessions (20 of them active, their
// statements changing every sample) at a 2 s refresh, written through the recorder, then opened
// and stepped through as a replay.
//
//   record_bench [--samples N] [--texts distinct|pool] [--text-bytes B] [--disk] [--activity M]
//
// --texts pool draws the active sessions' statements from 500 texts (an application whose
// statements carry parameters); distinct gives every statement of every sample a text of its
// own (literals in the text, the worst case for the texts table). --disk adds the disk figures
// (5 databases, 20 tables) to every sample, as while the disk tab shows. --activity M shows the
// activity tab for M minutes from the middle of the run on (10 by default): the top 200
// statements, 20 of them moving every sample, and one vacuum under way. With QM_KEEP set in the
// environment the file is left in place for a look with sqlite3.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "monitor/tab_figures.hpp"
#include "monitor/waits.hpp"
#include "record/recorder.hpp"
#include "record/replay.hpp"
#include "record/trend.hpp"

namespace {

namespace monitor = quillmoor::monitor;
namespace record = quillmoor::record;

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string statement(std::size_t n, std::size_t bytes) {
    std::string s =
        "select o.id, o.customer_id, o.total, o.created_at from orders o join customers c on c.id = "
        "o.customer_id where o.id = " +
        std::to_string(n) + " and c.region = 'north' ";
    while (s.size() < bytes) s += "and o.status <> 'cancelled' ";
    s.resize(bytes);
    return s;
}

// The activity tab's figures of sample n: 200 statements, of which 20 ran since the sample before.
std::shared_ptr<const monitor::TabFigures> activity(int n, std::size_t textBytes) {
    auto f = std::make_shared<monitor::TabFigures>();
    monitor::StatementsSample sample;
    sample.serverEpochSeconds = 1e9 + 2.0 * n;
    sample.limit = 200;
    for (int k = 0; k < 200; ++k) {
        monitor::StatementStat st;
        st.queryId = 0x5eed'0000'0000'0000 + k * 7919;
        st.userId = 16384 + k % 5;
        st.databaseId = 16390;
        st.user = "app" + std::to_string(k % 5);
        st.database = "shop";
        st.query = statement(static_cast<std::size_t>(k), textBytes);
        const std::int64_t ran = k < 20 ? n : n / 100;
        st.calls = 1'000'000 + ran * (200 - k);
        st.totalMs = 5e6 - 1e4 * k + 0.37 * static_cast<double>(st.calls);
        st.rows = st.calls * 3;
        st.sharedHit = st.calls * 40;
        st.sharedRead = st.calls / 10;
        sample.statements.push_back(std::move(st));
    }
    f->statements = std::move(sample);
    f->progress = monitor::ProgressSample{
        1e9 + 2.0 * n,
        {{31337, "VACUUM", "shop", "public.orders", "scanning heap", 1000 * n, 4'000'000, "blocks"}}};
    return f;
}

long long fileBytes(const std::string& path) {
    long long total = 0;
    for (const char* suffix : {"", "-wal"}) {
        struct stat st {};
        if (::stat((path + suffix).c_str(), &st) == 0) total += st.st_size;
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    int samples = 1800;
    bool pool = false, disk = false;
    int activityMinutes = 10;
    std::size_t textBytes = 200;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--samples" && i + 1 < argc)
            samples = std::atoi(argv[++i]);
        else if (arg == "--texts" && i + 1 < argc)
            pool = std::strcmp(argv[++i], "pool") == 0;
        else if (arg == "--text-bytes" && i + 1 < argc)
            textBytes = static_cast<std::size_t>(std::atoi(argv[++i]));
        else if (arg == "--disk")
            disk = true;
        else if (arg == "--activity" && i + 1 < argc)
            activityMinutes = std::atoi(argv[++i]);
        else {
            std::fprintf(
                stderr,
                "usage: record_bench [--samples N] [--texts distinct|pool] [--text-bytes B] [--disk] "
                "[--activity M]\n");
            return 2;
        }
    }
    char pattern[] = "/tmp/qm-record-bench-XXXXXX";
    const std::string dir = ::mkdtemp(pattern);
    const std::string path = dir + "/hour.sqlite";
    // A commit for every sample, as at a 2 s refresh with batches of 2 s.
    auto made = record::Recorder::create(path, {"bench", "shop", "watcher"}, std::chrono::milliseconds(0));
    if (!made) {
        std::fprintf(stderr, "%s\n", made.error().c_str());
        return 1;
    }
    auto& recorder = *made.value();

    std::mt19937 random(7);
    const auto start = std::chrono::system_clock::now();
    std::size_t serial = 0;
    double cpu = 0;
    for (int n = 0; n < samples; ++n) {
        monitor::Snapshot s;
        s.takenAt = start + std::chrono::seconds(2 * n);
        s.serverEpochSeconds = 1e9 + 2.0 * n;
        s.tookFor = std::chrono::microseconds(1800 + random() % 400);
        s.server = {"15.10", 86400 + 2 * n, false, 0, false, "shop", "watcher"};
        s.connectionsUsed = 200;
        s.maxConnections = 500;
        // 200 sessions: 20 active, 10 idle in a transaction that lasts, the rest idle (and so not
        // listed); the counts of five users move a little.
        for (int u = 0; u < 5; ++u)
            s.users.push_back(
                {"app" + std::to_string(u), 4 + static_cast<std::int64_t>(random() % 2), 32, 2, 0, 0});
        for (int a = 0; a < 20; ++a) {
            monitor::Backend b;
            b.pid = 10000 + a;
            b.user = "app" + std::to_string(a % 5);
            b.database = "shop";
            b.client = "10.0.0." + std::to_string(a);
            b.application = "orders-api";
            b.state = "active";
            b.durationSeconds = 0.01 * static_cast<double>(random() % 100);
            b.query = statement(pool ? random() % 500 : serial++, textBytes);
            s.backends.push_back(std::move(b));
        }
        for (int t = 0; t < 10; ++t) {
            monitor::Backend b;
            b.pid = 20000 + t;
            b.user = "batch";
            b.database = "shop";
            b.application = "nightly";
            b.state = "idle in transaction";
            b.durationSeconds = 2.0 * n + 30;
            b.query = "select 1";
            s.backends.push_back(std::move(b));
        }
        if (disk) {
            std::vector<monitor::DatabaseStat> dbs;
            for (int d = 0; d < 5; ++d)
                dbs.push_back(
                    {"db" + std::to_string(d), 1'000'000'000 + n * 4096, 1000 * n, 50000 * n, 100 * n, true});
            std::vector<monitor::TableStat> tables;
            for (int t = 0; t < 20; ++t)
                tables.push_back({"public.table_" + std::to_string(t), 100'000'000 + n * 8192, 80'000'000,
                                  20'000'000, 1'000'000});
            s.databases = std::move(dbs);
            s.tables = std::move(tables);
            s.server.databaseBytesSampled = true;
            s.server.databaseBytes = 1'000'000'000 + n * 4096;
        }
        if (n >= samples / 2 && n < samples / 2 + 30 * activityMinutes) s.tabs = activity(n, textBytes);
        const double before = cpuSeconds();
        recorder.add(s);
        cpu += cpuSeconds() - before;
    }
    const double beforeFlush = cpuSeconds();
    recorder.flush();
    cpu += cpuSeconds() - beforeFlush;
    if (!recorder.recording()) {
        std::fprintf(stderr, "%s\n", recorder.takeNotice().value_or("stopped").c_str());
        return 1;
    }
    const long long bytes = fileBytes(path);
    made.value().reset();  // closing checkpoints the WAL into the file
    const long long closedBytes = fileBytes(path);

    const double openStart = wallSeconds();
    auto replay = record::Replay::open(path);
    const double opened = wallSeconds() - openStart;
    if (!replay) {
        std::fprintf(stderr, "%s\n", replay.error().c_str());
        return 1;
    }
    double worstStep = 0, steps = 0;
    for (std::size_t i = 0; i < replay.value()->size(); i += 7) {
        const double t0 = wallSeconds();
        const auto snap = replay.value()->at(i);
        // What the view adds to a step: the figures of the sample before, for rates, and the
        // wait events of the five minutes before, rebuilt from their sessions.
        const auto before = i > 0 ? replay.value()->figuresAt(i - 1) : nullptr;
        monitor::WaitHistory waits;
        const auto from = replay.value()->takenAt(i) - std::chrono::seconds(300);
        for (std::size_t k = replay.value()->indexAt(from); k <= i; ++k)
            waits.add(replay.value()->at(k, false).serverEpochSeconds, replay.value()->backendsAt(k));
        const double took = wallSeconds() - t0;
        worstStep = std::max(worstStep, took);
        steps += took;
        if (snap.backends.size() != 30) {
            std::fprintf(stderr, "sample %zu rebuilt with %zu sessions\n", i, snap.backends.size());
            return 1;
        }
    }
    const double stepCount = static_cast<double>((replay.value()->size() + 6) / 7);
    // What the view does on a step besides: the hour of trends up to the sample, rebuilt.
    const std::size_t last = replay.value()->size() - 1;
    const double trendStart = wallSeconds();
    quillmoor::record::Trends trends;
    for (std::size_t k = replay.value()->indexAt(replay.value()->takenAt(last) - std::chrono::hours(1));
         k <= last; ++k)
        trends.add(replay.value()->at(k, false));
    const double trendTook = wallSeconds() - trendStart;
    std::printf("samples %d, texts %s of %zu bytes%s, the activity tab for %d minutes\n", samples,
                pool ? "from a pool of 500" : "all distinct", textBytes,
                disk ? ", disk figures every sample" : "", activityMinutes);
    std::printf("file while recording (with its WAL): %.2f MB; closed: %.2f MB\n", bytes / 1e6,
                closedBytes / 1e6);
    std::printf("recorder CPU: %.3f s in all, %.3f ms a sample, %.4f%% of a core at a 2 s refresh\n", cpu,
                1e3 * cpu / samples, 100.0 * cpu / (2.0 * samples));
    std::printf(
        "replay: open %.1f ms; a step (with its rates and waits) %.2f ms on average, %.2f ms at worst; the "
        "hour of trends %.2f ms\n",
        1e3 * opened, 1e3 * steps / stepCount, 1e3 * worstStep, 1e3 * trendTook);
    if (!std::getenv("QM_KEEP"))
        std::filesystem::remove_all(dir);
    else
        std::printf("kept %s\n", path.c_str());
    return 0;
}
