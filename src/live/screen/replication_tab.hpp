// The replication tab: a primary's standbys and slots, or a standby's own lag.
#pragma once

#include <string_view>

#include "monitor/replication.hpp"
#include "platform/dash/canvas.hpp"
#include "platform/dash/glyphs.hpp"

namespace quillmoor::live::screen {

/// Draws `sample` (none: not read yet) in `rect`, framed when `roomy`.
void drawReplication(platform::dash::Canvas& canvas, const platform::dash::Rect& rect, bool roomy,
                     const monitor::ReplicationSample* sample, const platform::dash::Glyphs& glyphs,
                     std::string_view missing = "reading replication...");

/// The few words the header gives replication: "standby, replay 3s behind", "2 standbys, lag 1.2s";
/// empty when there is none.
std::string replicationHeadline(const monitor::ReplicationSample& sample);

}  // namespace quillmoor::live::screen
