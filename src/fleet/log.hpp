// The activity-log lines of the fleet view: when it opens and closes, and when a server goes
// down or comes back (once each way, never one per refresh).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "fleet/board.hpp"
#include "logger/logger.hpp"

namespace quillmoor::fleet {

/// Writes the fleet's entries through a sink (the activity log by default).
class FleetLog {
public:
    using Sink = std::function<void(const logger::Log&)>;
    explicit FleetLog(Sink sink = logger::Lgr) : sink_(std::move(sink)) {}

    void opened(std::size_t servers);
    /// One server went down or came back; `row` is its row as the transition left it.
    void changed(const ServerRow& row, const Transition& transition);
    void closed(std::int64_t seconds);

private:
    Sink sink_;
};

}  // namespace quillmoor::fleet
