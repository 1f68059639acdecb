// The fleet's screen as pure functions: the rows' order, what is in trouble, the summary line,
// what keys do, and the whole screen drawn on a canvas from the rows, the state and the size.
#include "fleet/screen.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "live/screen/format.hpp"
#include "live/screen/styles.hpp"
#include "live/screen/thresholds.hpp"
#include "monitor/format.hpp"
#include "platform/dash/bars.hpp"
#include "platform/dash/frame.hpp"
#include "platform/dash/table.hpp"
#include "platform/dash/theme.hpp"
#include "platform/dash/widgets.hpp"
#include "platform/text/display.hpp"

namespace quillmoor::fleet {
namespace dash = platform::dash;
namespace ls = live::screen;

namespace {

constexpr char32_t kEnter = '\n';
constexpr char32_t kReturn = '\r';
constexpr char32_t kEscape = 0x1b;
// The gauge's cells are part of the connections column's width, after nine for the figures and one
// for a space.
constexpr int kGaugeCells = 5;
// Twelve cells hold an hour at five minutes a cell (ten in braille), and fit at 80 columns.
constexpr int kSparkCells = 12;

// The user states come from the snapshot's first entry. Null means that there are no figures or no
// entries, so callers have to check before reading a count.
const monitor::UserStates* states(const ServerRow& row) {
    if (!row.figures || row.figures->snapshot.users.empty()) return nullptr;
    return &row.figures->snapshot.users.front();
}

// A figure of a row that is up, as a number to compare; none when it has none.
std::optional<double> figure(const ServerRow& row, Column column) {
    // Figures kept from an earlier answer do not count once the row is no longer up: they neither
    // sort nor colour it.
    if (row.state != ServerState::Up || !row.figures) return std::nullopt;
    const FleetFigures& f = *row.figures;
    const monitor::Snapshot& s = f.snapshot;
    switch (column) {
        case Column::Connections:
            // A maximum of zero gives no figure instead of a division by zero. Otherwise it is the
            // share in use: 45 of 100 gives 0.45.
            return s.maxConnections > 0
                       ? std::optional<double>(double(s.connectionsUsed) / double(s.maxConnections))
                       : std::nullopt;
        case Column::Active:
            return states(row) ? std::optional<double>(states(row)->active) : std::nullopt;
        case Column::IdleInTransaction:
            return states(row) ? std::optional<double>(states(row)->idleInTransaction) : std::nullopt;
        case Column::Waiting:
            return states(row) ? std::optional<double>(states(row)->waitingOnLock) : std::nullopt;
        case Column::LongestQuery:
            return f.longestQuerySeconds;
        case Column::OldestTransaction:
            return f.oldestXactSeconds;
        case Column::Lag:
            return f.replicationLagSeconds;
        case Column::Role:
            // The role becomes a number so that it can be sorted like the other figures: ascending
            // puts primaries before standbys.
            return s.server.standby ? 1.0 : 0.0;
        case Column::Uptime:
            return double(s.server.uptimeSeconds);
        case Column::Commits:
            return row.commitsPerSecond;
        case Column::CacheHit:
            return row.cacheHitRatio;
        case Column::XidAge:
            return double(f.oldestXidAge);
        default:
            return std::nullopt;
    }
}

// Both bounds are inclusive, and the alarm is tested first because a value past it is past the
// warning too. A missing value is Normal, not a reason for colour.
Level over(std::optional<double> value, double warn, double alarm) {
    if (!value) return Level::Normal;
    if (*value >= alarm) return Level::Alarm;
    if (*value >= warn) return Level::Warn;
    return Level::Normal;
}

// Shortens only from 10,000 up, so that small counts stay exact: 9,999 stays "9999", 12,345
// becomes "12k" and 1,500,000 becomes "1.5M".
std::string compactCount(std::int64_t n) {
    char buffer[32];
    if (n >= 1'000'000'000)
        std::snprintf(buffer, sizeof buffer, "%.1fG", double(n) / 1e9);
    else if (n >= 1'000'000)
        std::snprintf(buffer, sizeof buffer, "%.1fM", double(n) / 1e6);
    else if (n >= 10'000)
        std::snprintf(buffer, sizeof buffer, "%.0fk", double(n) / 1e3);
    else
        std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(n));
    return buffer;
}

std::string optionalDuration(const std::optional<double>& seconds) {
    return seconds ? monitor::formatDuration(*seconds) : "-";
}

std::string stateCell(const ServerRow& row, Clock::time_point now) {
    std::string cell(stateName(row.state));
    // The countdown is rounded up and held at zero: 2.3 s left shows "3s", and a retry time
    // already past shows "0s" instead of a negative number.
    if (isDown(row.state) && row.retryAt) {
        const auto left =
            std::chrono::ceil<std::chrono::seconds>(std::max(*row.retryAt - now, Clock::duration::zero()));
        cell += " " + std::to_string(left.count()) + "s";
    }
    return cell;
}

// Name, host and state are shown whatever the row's state. The other cells are blank unless the
// row is up with figures, while "-" marks a single figure that a row that is up does not have.
std::string cellText(const ServerRow& row, Column column, Clock::time_point now) {
    if (column == Column::Name) return row.name;
    if (column == Column::Host) return row.host;
    if (column == Column::State) return stateCell(row, now);
    if (row.state != ServerState::Up || !row.figures) return "";
    const FleetFigures& f = *row.figures;
    const monitor::Snapshot& s = f.snapshot;
    const monitor::UserStates* u = states(row);
    switch (column) {
        case Column::Connections:
            return std::to_string(s.connectionsUsed) + "/" + std::to_string(s.maxConnections);
        case Column::Active:
            return u ? std::to_string(u->active) : "-";
        case Column::IdleInTransaction:
            return u ? std::to_string(u->idleInTransaction) : "-";
        case Column::Waiting:
            return u ? std::to_string(u->waitingOnLock) : "-";
        case Column::LongestQuery:
            return optionalDuration(f.longestQuerySeconds);
        case Column::OldestTransaction:
            return optionalDuration(f.oldestXactSeconds);
        case Column::Lag:
            return optionalDuration(f.replicationLagSeconds);
        case Column::Role:
            return s.server.standby ? "standby" : "primary";
        case Column::Version:
            // Keeps the text before the first space. With no space, find gives npos and substr
            // returns the whole version.
            return s.server.version.substr(0, s.server.version.find(' '));
        case Column::Uptime:
            return ls::uptimeText(s.server.uptimeSeconds);
        case Column::Commits:
            return row.commitsPerSecond ? monitor::formatPerSecond(*row.commitsPerSecond) : "-";
        case Column::CacheHit:
            return row.cacheHitRatio ? monitor::formatPercent(*row.cacheHitRatio) : "-";
        case Column::XidAge:
            return compactCount(f.oldestXidAge);
        default:
            return "";
    }
}

// How one column looks in the table. In the lists built below, a null pointer in place of a shape
// stands for the sparkline column, so it has to be tested before use.
struct ColumnShape {
    Column column;
    const char* header;
    // In terminal cells; for all but the name and the host it is the column's minimum as well.
    int width;
    bool right;
};

// The most telling figures first: narrow screens drop columns from the end.
constexpr std::array<ColumnShape, kColumnCount> kShapes{{
    {Column::Name, "server", 16, false},
    {Column::State, "state", 16, false},
    {Column::Connections, "conns", 9 + 1 + kGaugeCells, false},
    {Column::Active, "act", 4, true},
    {Column::IdleInTransaction, "iit", 4, true},
    {Column::Waiting, "wait", 4, true},
    {Column::LongestQuery, "query", 7, true},
    {Column::OldestTransaction, "xact", 7, true},
    {Column::Lag, "lag", 7, true},
    {Column::Role, "role", 7, false},
    {Column::Version, "version", 7, false},
    {Column::Uptime, "uptime", 9, true},
    {Column::Commits, "commit/s", 8, true},
    {Column::CacheHit, "hit", 6, true},
    {Column::XidAge, "xid age", 7, true},
    {Column::Host, "host", 16, false},
}};

// Gives the header under which a column is shown, so the sort text on screen uses the same words
// as the table.
const char* columnName(Column column) {
    for (const ColumnShape& shape : kShapes)
        if (shape.column == column) return shape.header;
    return "";
}

// The columns on screen: every shape, and when a sparkline is asked for its column (no shape)
// after the connections, among the figures that narrow screens keep.
std::vector<const ColumnShape*> shownColumns(const FleetState& state) {
    std::vector<const ColumnShape*> shown;
    for (const ColumnShape& shape : kShapes) {
        shown.push_back(&shape);
        // The null entry is added only while state.spark is set, which is what lets tableColumns
        // read *state.spark for it unchecked.
        if (shape.column == Column::Connections && state.spark) shown.push_back(nullptr);
    }
    return shown;
}

// Gives one table column per entry of shown, in the same order. drawFleet relies on this when it
// uses one index for shapes, cells and widths.
std::vector<dash::Column> tableColumns(const std::vector<const ColumnShape*>& shown,
                                       const FleetState& state) {
    std::vector<dash::Column> columns;
    for (const ColumnShape* shape : shown) {
        dash::Column c;
        if (!shape) {
            c.header = std::string(record::figureLabel(kSparkFigures[*state.spark])) + " 1h";
            c.width = c.min = kSparkCells;
            columns.push_back(c);
            continue;
        }
        c.header = shape->header;
        c.width = shape->width;
        // Only the name and the host have a minimum below their width (8 cells against 16), since
        // a shortened name can still be recognised while a cut figure would mislead.
        c.min = shape->column == Column::Name || shape->column == Column::Host ? 8 : shape->width;
        c.align = shape->right ? platform::text::Align::Right : platform::text::Align::Left;
        // The host (a socket directory can be long) takes what is left; it goes first when
        // the screen is narrow.
        c.flex = shape->column == Column::Host;
        columns.push_back(c);
    }
    return columns;
}

// The row's figure over the last hour, squeezed into the column so that its peaks stay.
std::string sparkText(const ServerRow& row, const FleetState& state, const dash::Glyphs& glyphs) {
    // An empty text keeps the cell in place, so the cells after it stay under their own headers.
    if (!state.spark || row.state != ServerState::Up) return "";
    const auto values = row.history.series(*state.spark);
    if (values.empty()) return "";
    // Braille fits two values into a cell, so the 12 cells take 24 values. Without Unicode glyphs
    // it is one value a cell, whatever style is chosen.
    const std::size_t perCell = state.sparkStyle == dash::SparkStyle::Braille && glyphs.unicode ? 2 : 1;
    const auto peaks = dash::stretchPeaks(values, dash::stretchFor(values.size(), kSparkCells * perCell));
    return dash::sparkline(peaks, kSparkCells, state.sparkStyle, glyphs);
}

dash::Style levelStyle(Level level) {
    return level == Level::Alarm ? ls::kAlarmStyle : level == Level::Warn ? ls::kWarnStyle : ls::kPlainStyle;
}

// Builds the line under the table for the selected row, where the reason for a failure has more
// room than in the state cell.
std::string selectedDetail(const ServerRow& row, Clock::time_point now) {
    std::string line = row.name + ": " + std::string(stateName(row.state));
    if (!row.reason.empty()) line += ": " + row.reason;
    // An unreadable profile announces no next try, even if it carries a retry time.
    if (isDown(row.state) && row.retryAt && row.state != ServerState::Unreadable) {
        const auto left =
            std::chrono::ceil<std::chrono::seconds>(std::max(*row.retryAt - now, Clock::duration::zero()));
        line += " (next try in " + std::to_string(left.count()) + "s)";
    }
    if (row.state == ServerState::Up) line += ", answered in " + ls::tookText(row.took);
    return line;
}

}  // namespace

// Judges the value from figure(), so a row that is not up, or lacks the figure, is Normal in every
// column. Columns without a threshold are Normal too.
Level cellLevel(const ServerRow& row, Column column) {
    const auto value = figure(row, column);
    switch (column) {
        case Column::Connections:
            return over(value, ls::kConnectionsWarn, ls::kConnectionsAlarm);
        case Column::LongestQuery:
        case Column::OldestTransaction:
            // Past the age, as the sessions table marks its times; a gauge's fraction counts from it on.
            if (value && *value > ls::kAgeAlarmSeconds) return Level::Alarm;
            if (value && *value > ls::kAgeWarnSeconds) return Level::Warn;
            return Level::Normal;
        // Sessions waiting on a lock are what the single-server view marks in red.
        case Column::Waiting:
            // With both bounds at 1, a single waiting session is already an alarm, and Warn is
            // never given.
            return over(value, 1, 1);
        case Column::CacheHit:
            // Here a low value is the bad one, so the comparison is turned round and over() cannot
            // be used. The column goes no further than Warn.
            return value && *value < ls::kCacheHitWarn ? Level::Warn : Level::Normal;
        case Column::Lag:
            return over(value, ls::kLagWarnSeconds, ls::kLagAlarmSeconds);
        case Column::XidAge:
            return over(value, ls::kXidAgeWarn, ls::kXidAgeAlarm);
        default:
            return Level::Normal;
    }
}

// True when at least one column of a row that is up is at Warn or Alarm. Rows that are not up are
// left out, as displayOrder and summaryLine deal with them by their state.
bool inTrouble(const ServerRow& row) {
    if (row.state != ServerState::Up) return false;
    for (const ColumnShape& shape : kShapes)
        if (cellLevel(row, shape.column) != Level::Normal) return true;
    return false;
}

// Returns indices into rows, and rows itself is not moved: order[0] is the row shown first. A
// position on screen must go through this list before it is used to index rows.
std::vector<std::size_t> displayOrder(const std::vector<ServerRow>& rows, const SortOrder& order) {
    std::vector<std::size_t> indices(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) indices[i] = i;
    // Equal names fall back to the index, so no two rows ever compare equal. std::sort is not
    // stable, and without this rows that tie could change places between redraws.
    const auto byName = [&rows](std::size_t a, std::size_t b) {
        if (rows[a].name != rows[b].name) return rows[a].name < rows[b].name;
        return a < b;
    };
    if (!order.column) {
        // Whether a row is in trouble is worked out once per row, not once per comparison.
        std::vector<int> rank(rows.size());
        // Rows that are down get 0, those in trouble 1 and the rest 2, so an ascending sort puts
        // what needs attention on top.
        for (std::size_t i = 0; i < rows.size(); ++i)
            rank[i] = isDown(rows[i].state) ? 0 : inTrouble(rows[i]) ? 1 : 2;
        std::sort(indices.begin(), indices.end(), [&](std::size_t a, std::size_t b) {
            if (rank[a] != rank[b]) return rank[a] < rank[b];
            return byName(a, b);
        });
        // This turns the names round as well, unlike the column sorts below, where ties stay in
        // ascending name order in both directions.
        if (order.descending) std::reverse(indices.begin(), indices.end());
        return indices;
    }
    const Column column = *order.column;
    // These columns compare as text. The role is not among them, because figure() gives it a
    // number.
    const bool textual = column == Column::Name || column == Column::Host || column == Column::State ||
                         column == Column::Version;
    std::sort(indices.begin(), indices.end(), [&](std::size_t a, std::size_t b) {
        if (textual) {
            // A placeholder time will do: cellText uses the time only for the state cell, and the
            // state is compared by its bare name. That way a running countdown does not reorder
            // the rows.
            const Clock::time_point none{};
            const std::string ta = column == Column::State ? std::string(stateName(rows[a].state))
                                                           : cellText(rows[a], column, none);
            const std::string tb = column == Column::State ? std::string(stateName(rows[b].state))
                                                           : cellText(rows[b], column, none);
            if (ta != tb) return order.descending ? ta > tb : ta < tb;
            return byName(a, b);
        }
        const auto fa = figure(rows[a], column), fb = figure(rows[b], column);
        // Rows without the figure go last whichever way the column is sorted.
        if (fa.has_value() != fb.has_value()) return fa.has_value();
        // Only differing values decide here. Equal ones, and two rows that both lack the figure,
        // go on to the name.
        if (fa && *fa != *fb) return order.descending ? *fa > *fb : *fa < *fb;
        return byName(a, b);
    });
    return indices;
}

// Up, down and waiting add up to the number of rows, while those in trouble are counted among the
// up as well. Three up with one in trouble, one unreadable and one waiting read "5 servers: 3 up,
// 1 down, 1 in trouble, 1 waiting".
std::string summaryLine(const std::vector<ServerRow>& rows) {
    std::size_t up = 0, down = 0, trouble = 0, waiting = 0;
    for (const ServerRow& row : rows) {
        if (row.state == ServerState::Up)
            ++up;
        else if (row.state == ServerState::Waiting)
            ++waiting;
        else
            ++down;
        if (inTrouble(row)) ++trouble;
    }
    std::string line = std::to_string(rows.size()) + (rows.size() == 1 ? " server: " : " servers: ") +
                       std::to_string(up) + " up, " + std::to_string(down) + " down, " +
                       std::to_string(trouble) + " in trouble";
    if (waiting > 0) line += ", " + std::to_string(waiting) + " waiting";
    return line;
}

// Maps a key to an action without touching any state. An event flagged with Alt, Ctrl or Shift
// does nothing, so 'G' counts only when it comes as a plain rune without the Shift flag.
FleetAction fleetActionForKey(const platform::term::KeyEvent& key) {
    using platform::term::KeyCode;
    if (key.kind != platform::term::KeyEvent::Kind::Key || key.alt || key.ctrl || key.shift)
        return FleetAction::None;
    switch (key.code) {
        // Character keys carry their meaning in the rune, which the second switch reads; named
        // keys are settled in this one.
        case KeyCode::Char:
            break;
        case KeyCode::Up:
            return FleetAction::Up;
        case KeyCode::Down:
            return FleetAction::Down;
        case KeyCode::PageUp:
            return FleetAction::PageUp;
        case KeyCode::PageDown:
            return FleetAction::PageDown;
        case KeyCode::Home:
            return FleetAction::Home;
        case KeyCode::End:
            return FleetAction::End;
        default:
            return FleetAction::None;
    }
    switch (key.rune) {
        case 'q':
        case kEscape:
        case 3:
            return FleetAction::Quit;  // Ctrl-C as a key in raw mode
        case kEnter:
        case kReturn:
            return FleetAction::Open;
        case 'k':
            return FleetAction::Up;
        case 'j':
            return FleetAction::Down;
        case 'g':
            return FleetAction::Home;
        case 'G':
            return FleetAction::End;
        case 's':
            return FleetAction::NextSort;
        case 'r':
            return FleetAction::ReverseSort;
        case 't':
            return FleetAction::NextSpark;
        case 'b':
            return FleetAction::SparkStyle;
        default:
            return FleetAction::None;
    }
}

// Keeps the selection on the same server when the order changes. state.selected is a position in
// the display order, so it is found again by name whenever the rows or the sort order change.
void followRows(FleetState& state, const std::vector<ServerRow>& rows) {
    const auto order = displayOrder(rows, state.order);
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (rows[order[i]].name == state.selectedName) {
            state.selected = i;
            return;
        }
    }
    // When the name is gone, the selection stays at its position, pulled back to the last row if
    // needed: position 4 with three rows left becomes 2. The name found there is then the one to
    // follow.
    state.selected = order.empty() ? 0 : std::min(state.selected, order.size() - 1);
    state.selectedName = order.empty() ? "" : rows[order[state.selected]].name;
}

// Gives a row index only for Open, and it indexes rows, not the screen. Moves leave the switch by
// break and renew the selected name at the end; the other actions return from their own case.
std::optional<std::size_t> applyFleetAction(FleetState& state, FleetAction action,
                                            const std::vector<ServerRow>& rows, std::size_t pageRows) {
    const std::size_t count = rows.size();
    const std::size_t page = std::max<std::size_t>(1, pageRows);
    // The counts are unsigned, so count - 1 on an empty list would wrap round to a huge number.
    const std::size_t last = count == 0 ? 0 : count - 1;
    switch (action) {
        case FleetAction::Up:
            // Tested before subtracting for the same reason: at position 0 the selection stays
            // where it is.
            state.selected = state.selected == 0 ? 0 : state.selected - 1;
            break;
        case FleetAction::Down:
            state.selected = std::min(state.selected + 1, last);
            break;
        case FleetAction::PageUp:
            // With a page of 10, position 12 goes to 2, and position 7 goes to 0 instead of
            // wrapping.
            state.selected = state.selected > page ? state.selected - page : 0;
            break;
        case FleetAction::PageDown:
            state.selected = std::min(state.selected + page, last);
            break;
        case FleetAction::Home:
            state.selected = 0;
            break;
        case FleetAction::End:
            state.selected = last;
            break;
        case FleetAction::NextSort: {
            // Steps from the trouble order to Name, through the columns, and after Host back to
            // trouble. The cast needs Column's values to run from Name to Host without gaps, so a
            // new column has to go between them.
            if (!state.order.column)
                state.order.column = Column::Name;
            else if (*state.order.column == Column::Host)
                state.order.column.reset();
            else
                state.order.column = static_cast<Column>(static_cast<int>(*state.order.column) + 1);
            // Each new column starts ascending. followRows then finds the selected server's place
            // in the new order.
            state.order.descending = false;
            followRows(state, rows);
            return std::nullopt;
        }
        case FleetAction::ReverseSort:
            state.order.descending = !state.order.descending;
            followRows(state, rows);
            return std::nullopt;
        case FleetAction::NextSpark:
            // Goes from no sparkline through each entry of kSparkFigures and back to none. The
            // rows' order does not change, so the selection needs no update.
            if (!state.spark)
                state.spark = 0;
            else if (*state.spark + 1 < kSparkFigures.size())
                ++*state.spark;
            else
                state.spark.reset();
            return std::nullopt;
        case FleetAction::SparkStyle:
            state.sparkStyle = state.sparkStyle == dash::SparkStyle::Blocks ? dash::SparkStyle::Braille
                                                                            : dash::SparkStyle::Blocks;
            return std::nullopt;
        case FleetAction::Open: {
            // Leaves before the order is indexed, which an empty list would not allow.
            if (count == 0) return std::nullopt;
            const auto order = displayOrder(rows, state.order);
            // Turns the position on screen into the row's index, which the caller uses to find the
            // profile.
            const std::size_t row = order[std::min(state.selected, last)];
            // A profile that cannot be read has nothing to open.
            if (rows[row].state == ServerState::Unreadable) return std::nullopt;
            return row;
        }
        case FleetAction::None:
        case FleetAction::Quit:
            return std::nullopt;
    }
    // Reached only after a move. Up and PageUp just lower the position, so they count on
    // followRows having kept it within the rows; the name saved here is what followRows looks for
    // next time.
    const auto order = displayOrder(rows, state.order);
    state.selectedName = order.empty() ? "" : rows[order[state.selected]].name;
    return std::nullopt;
}

// Five lines are not rows: the tabs, the summary, the table's header, the detail line and the key
// hints. A height of 24 leaves 19, and a very low screen still counts as one row, so paging and
// scrolling keep a usable step.
std::size_t fleetPageRows(int height) { return static_cast<std::size_t>(std::max(1, height - 5)); }

// Draws as much as the height allows: one line holds only the tabs, two or three add the summary,
// four add the table and the key hints, and five the detail line. It changes nothing in state; the
// caller has to bring state.top in line with the selection first.
dash::Canvas drawFleet(const std::vector<ServerRow>& rows, const FleetState& state, Clock::time_point now,
                       int width, int height, const dash::Glyphs& glyphs) {
    dash::Canvas canvas(width, height);
    if (width <= 0 || height <= 0) return canvas;
    // Row 0: the tabs, the fleet's own first; Enter goes into the selected server's.
    dash::TabBar tabs({"servers", "sessions", "disk"}, dash::defaultTheme());
    tabs.block.rect = dash::Rect{0, 0, width, 1};
    tabs.block.border = false;
    dash::drawTabBar(canvas, tabs, glyphs);
    if (height < 2) return canvas;
    const std::string sortText = std::string("sort: ") +
                                 (state.order.column ? columnName(*state.order.column) : "trouble") +
                                 (state.order.descending ? " (reversed)" : "");
    dash::drawStatusLine(canvas, dash::Rect{0, 1, width, 2}, summaryLine(rows), sortText, ls::kTitleStyle,
                         glyphs);
    if (height < 4) return canvas;

    // The table, the gauges and the detail line all use this one order, so they agree on which
    // server a line belongs to.
    const auto order = displayOrder(rows, state.order);
    const auto shownShapes = shownColumns(state);
    const auto columns = tableColumns(shownShapes, state);
    std::vector<dash::Row> tableRows;
    for (std::size_t index : order) {
        const ServerRow& row = rows[index];
        dash::Row r;
        for (const ColumnShape* shape : shownShapes) {
            if (!shape) {
                r.cells.push_back(sparkText(row, state, glyphs));
                // The empty style keeps cellStyles in step with cells; without it, the colours
                // after the sparkline would move one column to the left.
                r.cellStyles.push_back(std::nullopt);
                continue;
            }
            r.cells.push_back(cellText(row, shape->column, now));
            const Level level = cellLevel(row, shape->column);
            r.cellStyles.push_back(level == Level::Normal ? std::nullopt : std::optional(levelStyle(level)));
        }
        // Index 1 is the state column, second in kShapes. The sparkline is inserted after the
        // connections, so it does not shift this index; moving the state in kShapes would.
        if (isDown(row.state))
            r.cellStyles[1] = ls::kAlarmStyle;
        else if (row.state == ServerState::Up)
            r.cellStyles[1] = ls::kOkStyle;
        tableRows.push_back(std::move(r));
    }
    const dash::Rect table{0, 2, width, std::max(3, height - 2)};
    dash::TableView view{state.selected, state.top, true};
    const auto shown = dash::drawTable(canvas, table, columns, tableRows, view, glyphs);

    // The connections gauge sits in its column after the figures.
    const auto widths = dash::columnWidths(columns, width);
    // The left edge of the current column, carried along with the widths the table is laid out
    // with, so that the gauges land inside their own column.
    int x = 0;
    for (std::size_t c = 0; c < widths.size(); ++c) {
        // The sparkline's null shape is ruled out first. A column narrower than nine cells gets no
        // gauge, as the bar would cover too much of the figures.
        if (shownShapes[c] && shownShapes[c]->column == Column::Connections && widths[c] >= kGaugeCells + 4) {
            for (std::size_t k = 0; k < shown.count; ++k) {
                const ServerRow& row = rows[order[shown.first + k]];
                const auto used = figure(row, Column::Connections);
                if (!used) continue;
                // The added line is the table's header; k counts the rows on screen, not all rows.
                const int y = table.y0 + 1 + static_cast<int>(k);
                // The gauge takes the column's last cells: in a width of 15 it starts at offset
                // 10, after nine cells of figures and a space.
                const int gx = x + widths[c] - kGaugeCells;
                dash::drawBar(canvas, gx, y, kGaugeCells, 1.0,
                              {dash::BarSegment{*used, levelStyle(cellLevel(row, Column::Connections))}},
                              glyphs);
                // The bar was painted over the table's highlight, so the selected row's gauge has
                // to be reversed again to match its line.
                if (shown.first + k == view.selected)
                    canvas.reverse(dash::Rect{gx, y, gx + kGaugeCells, y + 1});
            }
        }
        // A column of no width was dropped and takes no gap either; the others are followed by one
        // blank cell.
        if (widths[c] > 0) x += widths[c] + 1;
    }

    if (height >= 5) {
        // The empty case is tested first because there is then no selected row to look up.
        const std::string detail =
            order.empty() ? "no profiles" : selectedDetail(rows[order[view.selected]], now);
        canvas.text(0, height - 2, platform::text::fitCells(detail, width, glyphs.ellipsis), ls::kPlainStyle);
    }
    dash::drawStatusLine(canvas, dash::Rect{0, height - 1, width, height},
                         "Enter open  s sort  r reverse  q quit", "", ls::kHintLine, glyphs);
    return canvas;
}

}  // namespace quillmoor::fleet
