// Which sessions the sessions tab lists and in what order.
#include "live/screen/session_order.hpp"

#include <algorithm>
#include <optional>
#include <set>

#include "monitor/format.hpp"
#include "platform/text/ascii.hpp"
#include "platform/text/display.hpp"

namespace quillmoor::live::screen {

namespace text = platform::text;

namespace {

// Turns the list of backends into the rows of the sessions tab, and describes the chosen order for
// the table's title. shownSessions copies the backends that pass the filter, the hiding of
// processes and the minimum duration, sorts the copies, and at the end has workersUnderLeaders
// regroup them. The regrouping has to come after the sort, which would otherwise pull workers away
// from their leaders. The functions keep no state between calls, so the same input gives the same
// rows.
const char* const kKeyNames[kSortKeyCount] = {"duration", "pid", "user",   "database", "application",
                                              "state",    "cpu", "memory", "io"};

// Lowers the fields but not the needle, so the caller must pass it in lower case already;
// shownSessions does that once for the whole list.
bool matches(const monitor::Backend& b, const std::string& needle) {
    if (needle.empty()) return true;
    for (const std::string* field :
         {&b.user, &b.database, &b.application, &b.client, &b.query, &b.backendType})
        if (text::asciiLower(*field).find(needle) != std::string::npos) return true;
    return false;
}

// The figure a row sorts by; none sorts last whichever the direction.
std::optional<double> figure(const monitor::Backend& b, SortKey key,
                             const std::map<std::int64_t, monitor::ProcessUsage>& usage) {
    const auto found = usage.find(b.pid);
    const monitor::ProcessUsage* u = found == usage.end() ? nullptr : &found->second;
    switch (key) {
        case SortKey::Duration:
            return b.durationSeconds;
        case SortKey::Cpu:
            return u ? std::optional<double>(u->cpuPercent) : std::nullopt;
        case SortKey::Memory:
            return u ? std::optional<double>(static_cast<double>(u->residentBytes)) : std::nullopt;
        case SortKey::Io:
            // The sum needs both rates. With one missing there is no figure, so the row sorts last
            // instead of by half of its traffic.
            if (u && u->readPerSecond && u->writePerSecond) return *u->readPerSecond + *u->writePerSecond;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// Returns a reference into the backend, so no string is copied for a comparison, and the backend
// must outlive the result. The default branch serves SortKey::State; the caller sends the keys
// with figures and the pid elsewhere.
const std::string& name(const monitor::Backend& b, SortKey key) {
    switch (key) {
        case SortKey::User:
            return b.user;
        case SortKey::Database:
            return b.database;
        case SortKey::Application:
            return b.application;
        default:
            return b.state;
    }
}

// Whether any backend waits for this one: such a process stays listed when processes are hidden,
// so that a blocker is always a row.
bool blocksAnyone(const monitor::Backend& b, const std::vector<monitor::Backend>& backends) {
    return std::any_of(backends.begin(), backends.end(), [&](const monitor::Backend& other) {
        return std::find(other.blockedBy.begin(), other.blockedBy.end(), b.pid) != other.blockedBy.end();
    });
}

// The sorted rows with each listed leader's workers moved right under it. Only a leader that is
// not itself under another takes workers, so no row can be lost to a loop of leaders.
std::vector<monitor::Backend> workersUnderLeaders(std::vector<monitor::Backend> sorted) {
    std::set<std::int64_t> listed;
    for (const auto& b : sorted) listed.insert(b.pid);
    const auto underListed = [&](const monitor::Backend& b) {
        // A process naming itself as leader does not count as under another, so it can be a head.
        return b.leaderPid && *b.leaderPid != b.pid && listed.count(*b.leaderPid) > 0;
    };
    std::set<std::int64_t> heads;
    for (const auto& b : sorted)
        if (!underListed(b)) heads.insert(b.pid);
    // With 3 led by 2 and 2 led by 1, just 1 is a head: 2 moves under 1, and 3 keeps its own place
    // because its leader is a worker itself. Two that name each other are both no heads, so both
    // stay where they were sorted.
    const auto follows = [&](const monitor::Backend& b) {
        return underListed(b) && heads.count(*b.leaderPid) > 0;
    };
    // The pointers refer to elements of `sorted`, which must not be changed until the output is
    // built. Filling the lists in sorted order is what keeps each leader's workers in the order of
    // the sort.
    std::map<std::int64_t, std::vector<const monitor::Backend*>> workers;
    for (const auto& b : sorted)
        if (follows(b)) workers[*b.leaderPid].push_back(&b);
    std::vector<monitor::Backend> out;
    out.reserve(sorted.size());
    for (const auto& b : sorted) {
        // A worker skipped here is added with its leader, which is a head and so is not skipped
        // itself.
        if (follows(b)) continue;
        out.push_back(b);
        if (const auto found = workers.find(b.pid); found != workers.end())
            for (const monitor::Backend* w : found->second) out.push_back(*w);
    }
    return out;
}

}  // namespace

int nextMinimum(int seconds) {
    // The comparison is strict, so a step leads on to the next one: 10 gives 60. A value between
    // steps goes up to the nearest, 5 to 10, and 600 or more goes back to 0, no minimum.
    for (int step : {1, 10, 60, 600})
        if (seconds < step) return step;
    return 0;
}

std::vector<monitor::Backend> shownSessions(const std::vector<monitor::Backend>& backends,
                                            const SessionOrder& order,
                                            const std::map<std::int64_t, monitor::ProcessUsage>& usage) {
    const std::string needle = text::asciiLower(order.filter);
    std::vector<monitor::Backend> shown;
    for (const auto& b : backends) {
        if (!matches(b, needle)) continue;
        // Blockers are looked for in the full list, so a process stays even when the session it
        // holds up is filtered out. It must still pass the filter above and the minimum below.
        if (order.hideProcesses && !monitor::isClientBackend(b) && !blocksAnyone(b, backends)) continue;
        // A session without a duration counts as -1 and drops out as soon as a minimum is set; one
        // exactly at the minimum stays.
        if (order.minimumSeconds > 0 && b.durationSeconds.value_or(-1) < order.minimumSeconds) continue;
        shown.push_back(b);
    }
    const bool numeric = order.key == SortKey::Duration || order.key == SortKey::Cpu ||
                         order.key == SortKey::Memory || order.key == SortKey::Io;
    std::stable_sort(shown.begin(), shown.end(), [&](const monitor::Backend& a, const monitor::Backend& b) {
        if (order.key == SortKey::Pid) return order.reversed ? a.pid > b.pid : a.pid < b.pid;
        if (numeric) {
            const auto x = figure(a, order.key, usage), y = figure(b, order.key, usage);
            // Decided before the direction is looked at, so rows without a figure come last in a
            // reversed list too.
            if (x.has_value() != y.has_value()) return x.has_value();
            if (x && *x != *y) return order.reversed ? *x < *y : *x > *y;
        } else {
            const int c = text::asciiLower(name(a, order.key)).compare(text::asciiLower(name(b, order.key)));
            if (c != 0) return order.reversed ? c > 0 : c < 0;
        }
        // Ties go by ascending pid in both directions; reversing turns the key round but not the
        // order among equals.
        return a.pid < b.pid;
    });
    return workersUnderLeaders(std::move(shown));
}

std::string orderTitle(const SessionOrder& order) {
    std::vector<std::string> parts;
    // Sorting by duration is the default and is named just when reversed. The key's number is the
    // index into kKeyNames, so the names must keep the order of SortKey.
    if (order.key != SortKey::Duration || order.reversed)
        parts.push_back(std::string("by ") + kKeyNames[static_cast<int>(order.key)] +
                        (order.reversed ? " reversed" : ""));
    if (!order.filter.empty())
        parts.push_back("filter \"" + platform::text::displaySafe(order.filter) + "\"");
    if (order.minimumSeconds > 0) parts.push_back("over " + monitor::formatDuration(order.minimumSeconds));
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : ", ") + p;
    return out;
}

}  // namespace quillmoor::live::screen
