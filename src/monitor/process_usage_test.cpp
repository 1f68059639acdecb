// Backend usage from a /proc tree: a fixture tree of a postmaster, its backends and a stranger.
#include "monitor/process_usage.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "process.hpp"

namespace quillmoor::monitor {
namespace {

namespace fs = std::filesystem;

// Builds a small /proc tree in a temporary directory and checks the process table and the usage
// arithmetic against it; the host check needs no tree. Each fixture test writes its processes,
// then reads them through a table with 100 ticks per second and 4096-byte pages, so the expected
// numbers can be worked out by hand. Writing a pid again replaces its stat and statm, which is how
// a process moves on between two readings.
class FakeProc : public ::testing::Test {
protected:
    // A process with its name, parent, CPU ticks, resident pages and, when given, its I/O.
    void process(std::int64_t pid, const std::string& name, std::int64_t parent, std::int64_t utime,
                 std::int64_t stime, std::int64_t pages,
                 std::optional<std::pair<int, int>> io = std::nullopt) {
        const fs::path dir = root_ / std::to_string(pid);
        fs::create_directories(dir);
        // The nine numbers after the parent only fill the places up to the CPU times, which the
        // reader finds by position. The temporary stream closes at the end of the statement, so
        // the file is complete before it is read.
        std::ofstream(dir / "stat") << pid << " (" << name << ") S " << parent
                                    << " 1 1 0 -1 4194560 100 0 0 0 " << utime << " " << stime
                                    << " 0 0 20 0 1 0 500 1000 " << pages << "\n";
        std::ofstream(dir / "statm") << 1000 << " " << pages << " 10 1 0 100 0\n";
        if (io)
            std::ofstream(dir / "io") << "rchar: 1\nwchar: 2\nsyscr: 3\nsyscw: 4\nread_bytes: " << io->first
                                      << "\nwrite_bytes: " << io->second << "\ncancelled_write_bytes: 0\n";
    }

    // Must stay declared before the root path, whose initialiser uses it.
    quillmoor::testing::TempDir dir_;
    fs::path root_ = dir_.path();
};

TEST_F(FakeProc, TheServerIsFoundFromABackendAndOnlyItsChildrenAreRead) {
    process(1, "systemd", 0, 0, 0, 1);
    process(100, "postgres", 1, 0, 0, 10);
    process(200, "postgres", 100, 50, 50, 25, std::pair{4096, 0});
    process(300, "bash (odd) name", 1, 999, 0, 5);  // a pid the server named that is not its own here
    ProcessTable table(root_.string(), 100, 4096);
    EXPECT_EQ(table.postmasterOf(200), 100);
    // Process 300 exists but fails on its own name; 12345 fails because it has no directory.
    EXPECT_FALSE(table.postmasterOf(300));
    EXPECT_FALSE(table.postmasterOf(12345));
    // Process 300 can be read, yet is dropped because its parent is 1 and not 100.
    const auto reading = readUsage(table, 100, {200, 300, 12345}, 10.0);
    ASSERT_EQ(reading.processes.size(), 1u);
    const auto& c = reading.processes.at(200);
    EXPECT_EQ(c.cpuTicks, 100);
    EXPECT_EQ(c.residentBytes, 25 * 4096);
    EXPECT_EQ(c.readBytes, 4096);
}

TEST_F(FakeProc, UsageBetweenTwoReadings) {
    process(100, "postgres", 1, 0, 0, 10);
    process(200, "postgres", 100, 100, 0, 25, std::pair{0, 0});
    process(201, "postgres", 100, 10, 0, 25);
    ProcessTable table(root_.string(), 100, 4096);
    // The reading holds the counters themselves, so rewriting the files below does not change it.
    const auto before = readUsage(table, 100, {200, 201}, 10.0);
    process(200, "postgres", 100, 250, 50, 30, std::pair{8192, 4096});  // 200 ticks in 2 s: one core
    process(201, "postgres", 100, 5, 0, 25);                            // went down: another process
    process(202, "postgres", 100, 5, 0, 25);                            // new: no figure yet
    const auto after = readUsage(table, 100, {200, 201, 202}, 12.0);
    const auto usage = usageBetween(before, after);
    ASSERT_EQ(usage.size(), 1u);
    const auto& u = usage.at(200);
    EXPECT_DOUBLE_EQ(u.cpuPercent, 100.0);
    // Resident memory is the later reading's level, not a difference.
    EXPECT_EQ(u.residentBytes, 30 * 4096);
    EXPECT_DOUBLE_EQ(*u.readPerSecond, 4096.0);
    EXPECT_DOUBLE_EQ(*u.writePerSecond, 2048.0);
    EXPECT_TRUE(usageBetween(after, after).empty());  // no time passed
}

TEST_F(FakeProc, WithoutItsIoFileAProcessHasNoIoFigures) {
    process(100, "postgres", 1, 0, 0, 10);
    process(200, "postgres", 100, 1, 0, 1);
    ProcessTable table(root_.string(), 100, 4096);
    const auto before = readUsage(table, 100, {200}, 0), after = readUsage(table, 100, {200}, 1);
    const auto usage = usageBetween(before, after);
    // The missing io file takes away the disk figures only; the process keeps its entry, with no
    // CPU used.
    ASSERT_EQ(usage.count(200), 1u);
    EXPECT_FALSE(usage.at(200).readPerSecond);
    EXPECT_FALSE(usage.at(200).writePerSecond);
}

TEST(HostIsLocal, SocketDirectoriesAndLoopbackOnly) {
    for (const char* local : {"/var/run/postgresql", "/tmp", "localhost", "127.0.0.1", "127.1.2.3", "::1"})
        EXPECT_TRUE(hostIsLocal(local)) << local;
    // These pin down the near misses: an empty host, a directory without its leading slash, and a
    // name that merely begins with "localhost".
    for (const char* remote : {"db.example.com", "10.0.0.7", "", "tmp", "::2", "localhost.example.com"})
        EXPECT_FALSE(hostIsLocal(remote)) << remote;
}

}  // namespace
}  // namespace quillmoor::monitor
