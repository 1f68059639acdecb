// The fleet's screen as pure functions: the rows' order, what is in trouble, the summary line,
// what keys do, and the whole screen drawn on a canvas from the rows, the state and the size.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "fleet/board.hpp"
#include "platform/dash/canvas.hpp"
#include "platform/dash/glyphs.hpp"
#include "platform/dash/sparkline.hpp"
#include "platform/term/key_decoder.hpp"

namespace quillmoor::fleet {

/// The columns, in the order they are shown (and dropped from the end on narrow screens).
enum class Column {
    Name,
    State,
    Connections,
    Active,
    IdleInTransaction,
    Waiting,
    LongestQuery,
    OldestTransaction,
    Lag,
    Role,
    Version,
    Uptime,
    Commits,
    CacheHit,
    XidAge,
    Host,
};
inline constexpr std::size_t kColumnCount = 16;

/// How a cell stands against its thresholds.
enum class Level { Normal, Warn, Alarm };

/// The level of one cell of a row (Normal for cells without thresholds or figures).
Level cellLevel(const ServerRow& row, Column column);
/// True when the server is up and any of its cells is over a threshold.
bool inTrouble(const ServerRow& row);

/// The order rows are shown in: trouble first (down, then in trouble, then the rest, each by
/// name) or by one column.
struct SortOrder {
    std::optional<Column> column;  ///< none: trouble first
    bool descending = false;
};

/// Row indices in display order.
std::vector<std::size_t> displayOrder(const std::vector<ServerRow>& rows, const SortOrder& order);

/// "N servers: U up, D down, T in trouble" (and ", W waiting" while any has not answered yet).
std::string summaryLine(const std::vector<ServerRow>& rows);

/// The fleet's view state.
struct FleetState {
    std::string selectedName;  ///< the row the selection stays on as the order changes
    std::size_t selected = 0;  ///< its place in the display order
    std::size_t top = 0;       ///< first row shown
    SortOrder order;
    /// Which of kSparkFigures each row draws over the last hour; none: no sparkline column.
    std::optional<std::size_t> spark;
    platform::dash::SparkStyle sparkStyle = platform::dash::SparkStyle::Blocks;
};

/// What a key does on the fleet screen.
enum class FleetAction {
    None,
    Quit,
    Open,
    Up,
    Down,
    PageUp,
    PageDown,
    Home,
    End,
    NextSort,
    ReverseSort,
    NextSpark,   ///< the sparkline of the next figure, after the last none
    SparkStyle,  ///< blocks or braille
};

/// The action of a decoded key; pastes, mouse reports, ignored bytes and keys with modifiers
/// do nothing.
FleetAction fleetActionForKey(const platform::term::KeyEvent& key);

/// Applies an action; gives the row index to open for Open (none otherwise).
std::optional<std::size_t> applyFleetAction(FleetState& state, FleetAction action,
                                            const std::vector<ServerRow>& rows, std::size_t pageRows);

/// Puts the selection back on the row of its name after the rows or the order changed.
void followRows(FleetState& state, const std::vector<ServerRow>& rows);

/// How many table rows show at this size.
std::size_t fleetPageRows(int height);

/// The whole fleet screen.
platform::dash::Canvas drawFleet(const std::vector<ServerRow>& rows, const FleetState& state,
                                 Clock::time_point now, int width, int height,
                                 const platform::dash::Glyphs& glyphs);

}  // namespace quillmoor::fleet
