// The activity tab: what the server spends its time on (top statements), what it waits on,
// and how far its long commands have gone.
#pragma once

#include <string>
#include <vector>

#include "monitor/progress.hpp"
#include "monitor/statements.hpp"
#include "monitor/waits.hpp"
#include "platform/dash/canvas.hpp"
#include "platform/dash/glyphs.hpp"
#include "platform/dash/table.hpp"

namespace quillmoor::live::screen {

/// What the tab draws.
struct ActivityFigures {
    const std::vector<monitor::StatementRate>* statements = nullptr;  ///< none until two readings
    std::string statementsNote;  ///< why there are none: advice, an error, or "measuring..."
    const monitor::ProgressSample* progress = nullptr;
    const monitor::ProgressSample* progressBefore = nullptr;  ///< for rates
    std::string progressNote;  ///< why there is no progress; empty: nothing is running
    std::vector<monitor::WaitShare> waits;
    double waitSpanSeconds = 0;
};

/// Draws the three parts in `rect`, framed when `roomy`; `statementsView` holds the selection
/// among the statements.
void drawActivity(platform::dash::Canvas& canvas, const platform::dash::Rect& rect, bool roomy,
                  const ActivityFigures& figures, platform::dash::TableView& statementsView,
                  const platform::dash::Glyphs& glyphs);

}  // namespace quillmoor::live::screen
