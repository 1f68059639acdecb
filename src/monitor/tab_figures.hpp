// The figures of the tabs beyond the sessions: read only while their tab shows, each by a
// statement of its own, so that one that fails or is slow costs its own panel alone.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "monitor/locks.hpp"
#include "monitor/progress.hpp"
#include "monitor/replication.hpp"
#include "monitor/sampler.hpp"
#include "monitor/statements.hpp"
#include "monitor/wraparound.hpp"

namespace quillmoor::monitor {

/// Which figures a sample reads besides the sessions.
struct Wanted {
    bool disk = false;
    bool locks = false;     ///< the locks awaited, for the lock tree
    bool activity = false;  ///< top statements and progress
    bool replication = false;
    bool wraparound = false;  ///< transaction-ID ages (with the disk figures)
    bool any() const { return locks || activity || replication || wraparound; }
    bool operator==(const Wanted&) const = default;
};

/// What was read; each part is empty when not wanted, and an error note takes its place when
/// its statement failed.
struct TabFigures {
    std::optional<std::vector<LockInfo>> locks;
    std::optional<StatementsSample> statements;
    std::string statementsNote;  ///< why there are no statements: advice or the error
    std::optional<ProgressSample> progress;
    std::optional<ReplicationSample> replication;
    std::optional<WraparoundSample> wraparound;
    std::vector<std::string> errors;  ///< one per part that failed, naming it
    bool operator==(const TabFigures&) const = default;
};

/// Reads the wanted figures; remembers, per connection target, the server's version and
/// whether the statements extension can be read (asked once, and again after a failure).
class TabFigureReader {
public:
    /// `serverVersion` (server_version_num) is that of the connection the sessions were just read
    /// on, when known; without it the version is asked of the server once.
    TabFigures read(const Exec& exec, const Wanted& wanted, std::chrono::milliseconds timeout,
                    int serverVersion = 0);

private:
    std::optional<int> version_;
    std::optional<StatementsSource> statements_;
};

}  // namespace quillmoor::monitor
