// What the view shows of the trends: which figure, how, and whether widened to a chart.
#pragma once

#include <cstddef>

#include "live/screen/keys.hpp"
#include "platform/dash/sparkline.hpp"
#include "platform/term/key_decoder.hpp"
#include "record/trend.hpp"

namespace quillmoor::live::screen {

/// The trend settings the keys change.
struct TrendView {
    record::Figure figure = record::Figure::ConnectionsUsed;
    platform::dash::SparkStyle style = platform::dash::SparkStyle::Blocks;
    bool range = false;  ///< the window's smallest and largest value beside the sparkline
    bool chart = false;  ///< the figure over the whole window in place of the tab
};

/// Applies a trend key (t next figure, b blocks or braille, x smallest and largest, w the chart)
/// when no box is open; false when the key is not one of them, for the view's own keys to take.
bool applyTrendKey(TrendView& view, const platform::term::KeyEvent& key, ModalKind modal);

}  // namespace quillmoor::live::screen
