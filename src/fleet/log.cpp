// The activity-log lines of the fleet view: when it opens and closes, and when a server goes
// down or comes back (once each way, never one per refresh).
#include "fleet/log.hpp"

namespace quillmoor::fleet {

void FleetLog::opened(std::size_t servers) {
    sink_(logger::Log{"info", {{"servers", static_cast<std::int64_t>(servers)}}, "fleet view opened"});
}

void FleetLog::changed(const ServerRow& row, const Transition& transition) {
    if (transition.down) {
        sink_(logger::Log{
            "warn",
            {{"host", row.host}, {"state", std::string(stateName(row.state))}, {"error", transition.reason}},
            "fleet server down"});
    } else {
        sink_(logger::Log{"info", {{"host", row.host}}, "fleet server up"});
    }
}

void FleetLog::closed(std::int64_t seconds) {
    sink_(logger::Log{"info", {{"seconds", seconds}}, "fleet view closed"});
}

}  // namespace quillmoor::fleet
