// How far the server's long commands have gone: vacuums, analyses, index builds, rewrites,
// base backups and copies, as the progress views report them.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "monitor/sampler.hpp"
#include "platform/sys/result.hpp"

namespace quillmoor::monitor {

/// One command under way.
struct Progress {
    std::int64_t pid = 0;
    std::string command;  ///< "VACUUM", "ANALYZE", "CREATE INDEX", "CLUSTER", "BASE BACKUP", "COPY FROM", ...
    std::string database;
    std::string relation;  ///< schema-qualified where the server can name it; empty when none
    std::string phase;
    std::int64_t done = 0;   ///< in `unit`s
    std::int64_t total = 0;  ///< 0 when the server does not know
    std::string unit;        ///< "blocks", "tuples" or "bytes"
    bool operator==(const Progress&) const = default;
};

/// One reading of every progress view the server has.
struct ProgressSample {
    double serverEpochSeconds = 0;
    std::vector<Progress> commands;  ///< by pid
    bool operator==(const ProgressSample&) const = default;
};

/// The statement for a server of this version: the views that exist there (analyze and base
/// backup from 13, copy from 14).
std::string progressStatement(int serverVersionNum, std::chrono::milliseconds timeout);

/// Reads them.
platform::sys::Result<ProgressSample> sampleProgress(const Exec& exec, int serverVersionNum,
                                                     std::chrono::milliseconds timeout);

/// The share done (0..1), when the total is known.
std::optional<double> fractionDone(const Progress& p);

/// Units per second of `p` since the same command of the same pid in `previous`; none when it is
/// new there, moved back or no time passed.
std::optional<double> progressRate(const ProgressSample& previous, double nowEpochSeconds, const Progress& p);

}  // namespace quillmoor::monitor
