// Waiting on the fleet's sampling thread: its rows as they stand once a condition holds of them.
#pragma once

#include <poll.h>

#include <chrono>
#include <vector>

#include "fleet/sampler.hpp"

namespace quillmoor::fleet {

/// Waits on the sampler's wake-up descriptor until `done` holds of its rows or `limit` passes;
/// the rows last read come back either way.
template <typename Done>
std::vector<ServerRow> waitFor(FleetSampler& sampler, std::chrono::milliseconds limit, Done done) {
    const auto end = Clock::now() + limit;
    std::vector<ServerRow> rows = sampler.rows();
    while (!done(rows) && Clock::now() < end) {
        pollfd fd{sampler.wakeFd(), POLLIN, 0};
        ::poll(&fd, 1, 100);
        rows = sampler.rows();
    }
    return rows;
}

}  // namespace quillmoor::fleet
