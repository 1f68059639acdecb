// Which sessions the sessions tab lists and in what order: a sort key, a text filter and a
// minimum duration, each chosen by a key.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "monitor/process_usage.hpp"
#include "monitor/snapshot.hpp"

namespace quillmoor::live::screen {

/// What the sessions are sorted by; the figures sort largest first, the names from A.
enum class SortKey { Duration, Pid, User, Database, Application, State, Cpu, Memory, Io };
inline constexpr int kSortKeyCount = 9;

/// The sort, the filter and the minimum duration of the list.
struct SessionOrder {
    SortKey key = SortKey::Duration;
    bool reversed = false;
    std::string filter;  ///< matched, letter case ignored, against user, database, application, client, query
    int minimumSeconds = 0;  ///< 0: every session
    /// Only client sessions, and the processes they wait for: workers, WAL senders and the
    /// server's own processes that hold no one up are left out.
    bool hideProcesses = false;
    bool operator==(const SessionOrder&) const = default;
};

/// The next of the minimum durations `m` steps through: none, 1 s, 10 s, 1 min, 10 min, none.
int nextMinimum(int seconds);

/// The sessions to list, in order. Sorting is stable and ties go by pid, so rows keep their
/// places from one sample to the next; sessions without the figure sorted by come last. A
/// parallel worker whose leader is listed follows it directly, its leader's workers in the
/// order of the sort, whatever the key; one whose leader is not listed keeps its own place.
std::vector<monitor::Backend> shownSessions(const std::vector<monitor::Backend>& backends,
                                            const SessionOrder& order,
                                            const std::map<std::int64_t, monitor::ProcessUsage>& usage);

/// The few words for the table's title, empty for the default: "by cpu", "by user reversed",
/// "filter "app"", "over 10s", joined by commas.
std::string orderTitle(const SessionOrder& order);

}  // namespace quillmoor::live::screen
