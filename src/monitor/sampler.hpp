// Sampling a server: the statements that read it and their rows decoded into a Snapshot.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "monitor/snapshot.hpp"
#include "monitor/version.hpp"
#include "platform/pg/result.hpp"
#include "platform/sys/result.hpp"

namespace quillmoor::monitor {

/// Runs one plain text query (possibly several statements in one string) and gives the result
/// of its last statement, or the error. Over a pool, every call may use another connection.
using Exec = std::function<platform::sys::Result<platform::pg::QueryResult>(std::string_view sql)>;

/// How a snapshot is taken.
struct SampleOptions {
    /// Server-side time-out of each sampling statement; keep it well under the refresh interval.
    /// It holds for that statement only and never stays on the connection.
    std::chrono::milliseconds statementTimeout{750};
    /// The sample takes at most this many characters of each query's text
    /// (Backend::queryShortened); queryTextStatement fetches one whole.
    std::size_t queryTextLimit = 1500;
    /// Whether the sessions statement also reads the connected database's size.
    bool withDatabaseSize = false;
    /// How many of the connected database's largest tables the disk figures hold.
    std::size_t tableLimit = 20;
};

/// The sessions statement as sent: server facts, the gauge, per-user state counts of the client
/// backends, the non-idle ones, every backend another waits for and every process that is not a
/// client backend, as rows told apart by their first column. One round trip.
std::string sessionsStatement(const SampleOptions& options = {},
                              const ServerFeatures& server = featuresOf(kNewestKnownVersion));

/// The disk statement as sent: databases with their size and counters, and the largest tables of
/// the connected database. Costly on big clusters; sent only when asked for.
std::string diskStatement(const SampleOptions& options = {},
                          const ServerFeatures& server = featuresOf(kNewestKnownVersion));

/// How often the sessions statement also reads the connected database's size.
inline constexpr std::chrono::seconds databaseSizeEvery{30};

/// Whether the size is due again, given when it was last read (never: nullopt).
bool databaseSizeDue(std::optional<std::chrono::steady_clock::time_point> lastRead,
                     std::chrono::steady_clock::time_point now);

/// Takes one snapshot: one statement for the sessions tab; when `withDisk`, a second one for the
/// disk figures (Snapshot::databases and Snapshot::tables are filled only then). Lists come in
/// the orders Snapshot documents. Fails with the client's or server's error text (a time-out
/// included), or with a description of a row that cannot be read; never half-filled.
/// The sessions statement alone: a snapshot without disk figures (see takeSnapshot).
platform::sys::Result<Snapshot> sampleSessions(const VersionedExec& exec, const SampleOptions& options = {});

/// The disk statement, its figures added to `snapshot` (and its round trip to tookFor); on a
/// failure the snapshot is left as it was.
platform::sys::Result<bool> sampleDisk(const VersionedExec& exec, const SampleOptions& options,
                                       Snapshot& snapshot);

/// Each statement is chosen for the server of the connection it runs on; a server older than
/// version 12 gives the error unsupportedReason states (the statements are not sent to it).
platform::sys::Result<Snapshot> takeSnapshot(const VersionedExec& exec, bool withDisk,
                                             const SampleOptions& options = {});

/// The same over a plain executor, with the statements every supported version runs (what newer
/// servers add is left out, Backend::leaderPid never set) and ServerInfo::versionNum left 0,
/// unknown.
platform::sys::Result<Snapshot> takeSnapshot(const Exec& exec, bool withDisk,
                                             const SampleOptions& options = {});

}  // namespace quillmoor::monitor
