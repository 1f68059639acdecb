// Where the live view's samples and backend requests come from: the monitor's statements run
// through the handle's pool, each bounded in time and abandoned when the view closes.
#pragma once

#include <string>

#include "live/sampler.hpp"

namespace quillmoor::database {
class Database;
}

namespace quillmoor::live {

/// Snapshots through the handle's pool; errors with the password masked. When `host` names this
/// machine, each snapshot also carries its backends' process counters where they can be read.
SampleFunction poolSampler(database::Database& db, const std::string& host = "");

/// Cancels or terminates through the handle's pool; errors with the password masked.
RequestFunction poolRequests(database::Database& db);

}  // namespace quillmoor::live
