// What each backend costs the machine, read from /proc when the server runs on this machine.
#include "monitor/process_usage.hpp"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace quillmoor::monitor {

namespace {

// Reads per-process counters from a /proc tree and turns two readings into usage. A caller gets
// the postmaster's pid from a backend's pid, takes a reading of that postmaster's children at two
// moments, and the difference gives CPU percent and bytes per second. Each reading carries its own
// clock and tick rate, so the arithmetic touches no file. What an unreadable file costs depends on
// which it is: without stat there is no process, without statm the resident size stays 0, without
// io the disk figures stay empty.
std::optional<std::string> fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

}  // namespace

// A tick rate or page size of zero or less means the running system's own value; a fixture tree
// passes fixed ones, so its figures do not depend on the machine.
ProcessTable::ProcessTable(std::string procRoot, long ticksPerSecond, long pageBytes)
    : root_(std::move(procRoot)),
      ticks_(ticksPerSecond > 0 ? ticksPerSecond : ::sysconf(_SC_CLK_TCK)),
      page_(pageBytes > 0 ? pageBytes : ::sysconf(_SC_PAGESIZE)) {}

std::string ProcessTable::name(std::int64_t pid) const {
    const auto stat = fileText(root_ + "/" + std::to_string(pid) + "/stat");
    if (!stat) return "";
    // The name is between the first "(" and the last ")": it may hold blanks and brackets.
    const auto open = stat->find('('), close = stat->rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return "";
    // In "300 (bash (odd) name) S 1" the brackets are at 4 and 20, so 15 characters from 5 on give
    // "bash (odd) name".
    return stat->substr(open + 1, close - open - 1);
}

std::optional<ProcessCounters> ProcessTable::read(std::int64_t pid) const {
    if (pid <= 0) return std::nullopt;
    const std::string dir = root_ + "/" + std::to_string(pid);
    const auto stat = fileText(dir + "/stat");
    if (!stat) return std::nullopt;
    const auto close = stat->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    // After the name: state (3), ppid (4), ... utime (14), stime (15).
    std::istringstream fields(stat->substr(close + 1));
    std::string state;
    std::int64_t value = 0;
    ProcessCounters c;
    fields >> state >> c.parent;
    // Nine numbers are read only to be thrown away. They must parse as signed, since one of them
    // can be -1.
    for (int field = 5; field <= 13 && fields; ++field) fields >> value;
    std::int64_t user = 0, system = 0;
    fields >> user >> system;
    // A line cut short or malformed fails the stream by here, so no half-read CPU time gets out.
    if (!fields) return std::nullopt;
    c.cpuTicks = user + system;
    if (const auto statm = fileText(dir + "/statm")) {
        std::istringstream pages(*statm);
        std::int64_t size = 0, resident = 0;
        if (pages >> size >> resident) c.residentBytes = resident * page_;
    }
    // Readable only by the process's owner (or root): without it, no figure rather than zero.
    if (const auto io = fileText(dir + "/io")) {
        std::istringstream lines(*io);
        std::string key;
        // The keys keep their colon, as reading stops at blanks. The loop ends at the first line
        // that is not a key and a whole number.
        while (lines >> key >> value) {
            if (key == "read_bytes:") c.readBytes = value;
            if (key == "write_bytes:") c.writtenBytes = value;
        }
    }
    return c;
}

std::optional<std::int64_t> ProcessTable::postmasterOf(std::int64_t serverPid) const {
    const auto isServer = [this](std::int64_t pid) {
        const std::string n = name(pid);
        return n == "postgres" || n == "postmaster";
    };
    const auto self = read(serverPid);
    // The order matters: the parent is looked at only once the process itself was read.
    if (!self || !isServer(serverPid) || !isServer(self->parent)) return std::nullopt;
    return self->parent;
}

UsageReading readUsage(const ProcessTable& table, std::int64_t postmaster,
                       const std::vector<std::int64_t>& pids, double monotonicSeconds) {
    UsageReading reading;
    reading.monotonicSeconds = monotonicSeconds;
    reading.ticksPerSecond = table.ticksPerSecond();
    for (std::int64_t pid : pids) {
        // A process that ended since the sample has no counters and is left out without an error.
        auto counters = table.read(pid);
        // A pid of the sample that is no child of this server here is not the sampled backend.
        if (counters && counters->parent == postmaster) reading.processes.emplace(pid, *counters);
    }
    return reading;
}

std::map<std::int64_t, ProcessUsage> usageBetween(const UsageReading& before, const UsageReading& after) {
    const long ticksPerSecond = after.ticksPerSecond;
    std::map<std::int64_t, ProcessUsage> out;
    const double seconds = after.monotonicSeconds - before.monotonicSeconds;
    // Written as a negation so that a NaN interval is refused along with zero and negative ones.
    if (!(seconds > 0) || ticksPerSecond <= 0) return out;
    for (const auto& [pid, now] : after.processes) {
        const auto was = before.processes.find(pid);
        if (was == before.processes.end() || now.cpuTicks < was->second.cpuTicks) continue;
        ProcessUsage u;
        // 200 ticks at 100 per second are 2 seconds of CPU; over 2 seconds of clock that is 100.
        // Several busy threads can take it above 100.
        u.cpuPercent = static_cast<double>(now.cpuTicks - was->second.cpuTicks) /
                       static_cast<double>(ticksPerSecond) / seconds * 100.0;
        u.residentBytes = now.residentBytes;
        // Reads and writes are judged apart: a counter that is missing or went down empties its
        // own rate only.
        if (now.readBytes && was->second.readBytes && *now.readBytes >= *was->second.readBytes)
            u.readPerSecond = static_cast<double>(*now.readBytes - *was->second.readBytes) / seconds;
        if (now.writtenBytes && was->second.writtenBytes && *now.writtenBytes >= *was->second.writtenBytes)
            u.writePerSecond = static_cast<double>(*now.writtenBytes - *was->second.writtenBytes) / seconds;
        out.emplace(pid, u);
    }
    return out;
}

bool hostIsLocal(const std::string& host) {
    if (!host.empty() && host.front() == '/') return true;
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

}  // namespace quillmoor::monitor
