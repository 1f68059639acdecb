// The fleet view on the terminal: every profile's row, live, and Enter into one server's live
// view and back, while the fleet's figures keep coming.
#pragma once

#include <optional>
#include <vector>

#include "fleet/sampler.hpp"
#include "model/forms.hpp"

namespace quillmoor::fleet {

/// One profile as the fleet takes it: its target, and the profile itself when it could be read
/// (the live view of that server is opened from it).
struct FleetProfile {
    FleetTarget target;
    std::optional<model::HostDetails> profile;
};

/// The target for a profile that was read: its connection settings as the single-server view
/// makes them.
FleetTarget targetFor(const std::string& name, const model::HostDetails& profile);

/// Takes the terminal over and runs the fleet view until the user leaves; ends the process
/// with status 1 when the terminal goes away, and with a fatal-error line when the view
/// cannot start.
void runFleet(std::vector<FleetProfile> profiles);

}  // namespace quillmoor::fleet
