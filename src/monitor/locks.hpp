// The locks sessions wait for (and, for one session, hold), named as a person reads them.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "monitor/sampler.hpp"
#include "monitor/version.hpp"
#include "platform/sys/result.hpp"

namespace quillmoor::monitor {

/// One lock of one session.
struct LockInfo {
    std::int64_t pid = 0;
    std::string mode;    ///< e.g. "AccessExclusiveLock"
    std::string object;  ///< "public.orders", "transaction 1234", "advisory 7 1", ...
    bool granted = false;
    std::optional<double> waitingSeconds;  ///< since the wait began (servers from 14 on)
    bool operator==(const LockInfo&) const = default;
};

/// The statement: every lock not granted, or with `pid`, every lock of that session.
std::string locksStatement(int serverVersionNum, std::optional<std::int64_t> pid,
                           std::chrono::milliseconds timeout);

/// Reads them, awaited ones first, then by pid.
platform::sys::Result<std::vector<LockInfo>> sampleLocks(const Exec& exec, int serverVersionNum,
                                                         std::optional<std::int64_t> pid,
                                                         std::chrono::milliseconds timeout);

/// The same, the statement chosen for the server of the connection it runs on.
platform::sys::Result<std::vector<LockInfo>> sampleLocks(const VersionedExec& exec,
                                                         std::optional<std::int64_t> pid,
                                                         std::chrono::milliseconds timeout);

/// The first lock `pid` waits for in `locks`, if any.
const LockInfo* awaitedBy(const std::vector<LockInfo>& locks, std::int64_t pid);

}  // namespace quillmoor::monitor
