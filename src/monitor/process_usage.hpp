// What each backend costs the machine, read from /proc when the server runs on this machine:
// CPU as a share of one core, resident memory, and disk reads and writes per second.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillmoor::monitor {

/// One process's counters at one moment.
struct ProcessCounters {
    std::int64_t parent = 0;
    std::int64_t cpuTicks = 0;  ///< user and system time, in clock ticks
    std::int64_t residentBytes = 0;
    std::optional<std::int64_t> readBytes;  ///< none where /proc/<pid>/io may not be read
    std::optional<std::int64_t> writtenBytes;
    bool operator==(const ProcessCounters&) const = default;
};

/// Reads process counters under a /proc tree (the real one, or a test's).
class ProcessTable {
public:
    explicit ProcessTable(std::string procRoot = "/proc", long ticksPerSecond = 0, long pageBytes = 0);

    /// The counters of one process; none when it does not exist or cannot be read.
    std::optional<ProcessCounters> read(std::int64_t pid) const;

    /// Whether `serverPid` is a backend of a PostgreSQL server on this machine: a process whose
    /// name is "postgres" (or "postmaster"), whose parent is named so too. `serverPid` should be
    /// a pid the server itself gave (pg_backend_pid of the view's own connection), so that a
    /// remote server's pid that happens to exist here is not taken for it.
    std::optional<std::int64_t> postmasterOf(std::int64_t serverPid) const;

    long ticksPerSecond() const { return ticks_; }

private:
    std::string name(std::int64_t pid) const;
    std::string root_;
    long ticks_;
    long page_;
};

/// One backend's usage between two readings.
struct ProcessUsage {
    double cpuPercent = 0;  ///< of one core
    std::int64_t residentBytes = 0;
    std::optional<double> readPerSecond, writePerSecond;
    bool operator==(const ProcessUsage&) const = default;
};

/// The counters of the server's backends at one moment, by pid: only children of the postmaster.
struct UsageReading {
    double monotonicSeconds = 0;
    long ticksPerSecond = 100;
    std::map<std::int64_t, ProcessCounters> processes;
};

/// Reads every pid of `pids` that is a child of `postmaster`.
UsageReading readUsage(const ProcessTable& table, std::int64_t postmaster,
                       const std::vector<std::int64_t>& pids, double monotonicSeconds);

/// Usage per pid between two readings (a pid new since `before` has none yet; one whose counters
/// went down is another process that took the pid and has none either).
std::map<std::int64_t, ProcessUsage> usageBetween(const UsageReading& before, const UsageReading& after);

/// Whether a profile's host names this machine: a socket directory (an absolute path) or a
/// loopback address or name.
bool hostIsLocal(const std::string& host);

}  // namespace quillmoor::monitor
