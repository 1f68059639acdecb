// The sessions tab: the connection gauge, sessions per user and the sessions not idle.
#include "live/screen/sessions_tab.hpp"

#include <algorithm>
#include <cstdio>
#include <map>

#include "live/screen/session_order.hpp"
#include "live/screen/styles.hpp"
#include "live/screen/thresholds.hpp"
#include "monitor/format.hpp"
#include "platform/dash/bars.hpp"
#include "platform/dash/frame.hpp"
#include "platform/dash/layout.hpp"
#include "platform/dash/table.hpp"
#include "platform/text/display.hpp"

namespace quillmoor::live::screen {

namespace dash = platform::dash;
namespace text = platform::text;

namespace {

const dash::Style kActive{dash::Colour::Green};
const dash::Style kIdle{dash::Colour::Blue};
const dash::Style kIdleInTransaction{dash::Colour::Yellow};
const dash::Style kLock{dash::Colour::Red};
const dash::Style kOther{dash::Colour::Magenta};

}  // namespace

std::string blockersText(const std::vector<std::int64_t>& pids, int cells) {
    // Whole pids only: as many as fit with the count of the others after them.
    for (std::size_t shown = pids.size();; --shown) {
        std::string out;
        for (std::size_t i = 0; i < shown; ++i) out += (i == 0 ? "" : ",") + std::to_string(pids[i]);
        if (shown < pids.size()) out += (shown == 0 ? "+" : " +") + std::to_string(pids.size() - shown);
        if (static_cast<int>(out.size()) <= cells || shown == 0) return out;
    }
}

namespace {

// The state column's short form; the server's wording stays for anything else.
std::string stateText(const std::string& state) {
    if (state == "idle in transaction") return "idle tx";
    if (state == "idle in transaction (aborted)") return "idle tx!";
    if (state.empty()) return "-";
    return text::displaySafe(state);
}

std::string waitText(const monitor::Backend& b) {
    // An idle transaction always waits for its client; saying so only hides the waits that matter.
    if (b.waitEventType.empty() || b.state.rfind("idle", 0) == 0) return "";
    return text::displaySafe(b.waitEventType + ":" + b.waitEvent);
}

std::string userFigures(const monitor::UserStates& u) {
    std::string out = std::to_string(u.total());
    auto part = [&](const char* letter, std::int64_t n) {
        if (n > 0) out += std::string(" ") + letter + std::to_string(n);
    };
    part("a", u.active);
    part("i", u.idle);
    part("t", u.idleInTransaction);
    part("w", u.waitingOnLock);
    part("o", u.other);
    return out;
}

void drawLimit(dash::Canvas& canvas, const LiveInputs& in, const Rect& rect, const dash::Glyphs& glyphs) {
    dash::Gauge gauge;
    gauge.label = "conn";
    gauge.style = kOkStyle;
    gauge.thresholds = {{kConnectionsWarn, kWarnStyle}, {kConnectionsAlarm, kAlarmStyle}};
    gauge.figures = "-";
    const monitor::Snapshot* s = in.current;
    if (s != nullptr) {
        gauge.used = static_cast<double>(s->connectionsUsed);
        gauge.max = static_cast<double>(s->maxConnections);
        gauge.figures = std::to_string(s->connectionsUsed) + "/" + std::to_string(s->maxConnections);
    }
    dash::drawGauge(canvas, dash::rowOf(rect, 0), gauge, glyphs);
    if (s == nullptr || rect.height() < 2) return;
    monitor::UserStates all;
    for (const auto& u : s->users) {
        all.active = monitor::saturatingAdd(all.active, u.active);
        all.idle = monitor::saturatingAdd(all.idle, u.idle);
        all.idleInTransaction = monitor::saturatingAdd(all.idleInTransaction, u.idleInTransaction);
        all.waitingOnLock = monitor::saturatingAdd(all.waitingOnLock, u.waitingOnLock);
        all.other = monitor::saturatingAdd(all.other, u.other);
    }
    // The lines add up to the gauge's count; the slots kept for superusers are part of its limit.
    std::string last = "other " + std::to_string(all.other);
    if (s->superuserReserved > 0) last += "  " + std::to_string(s->superuserReserved) + " for superusers";
    const std::string lines[] = {
        "active " + std::to_string(all.active) + "  idle " + std::to_string(all.idle),
        "idle in tx " + std::to_string(all.idleInTransaction) + "  lock " + std::to_string(all.waitingOnLock),
        last,
    };
    for (int i = 0; i < 3 && i + 1 < rect.height(); ++i)
        canvas.text(rect.x0, rect.y0 + 1 + i, text::fitCells(lines[i], rect.width(), glyphs.ellipsis),
                    kPlainStyle);
}

void drawUsers(dash::Canvas& canvas, const LiveInputs& in, const Rect& rect, const dash::Glyphs& glyphs) {
    if (in.current == nullptr) return;
    std::vector<dash::BarItem> items;
    for (const auto& u : in.current->users) {
        dash::BarItem item;
        item.label = u.user.empty() ? "(no user)" : text::displaySafe(u.user);
        item.figures = userFigures(u);
        item.segments = {{static_cast<double>(u.active), kActive, "#"},
                         {static_cast<double>(u.idle), kIdle, "."},
                         {static_cast<double>(u.idleInTransaction), kIdleInTransaction, "="},
                         {static_cast<double>(u.waitingOnLock), kLock, "!"},
                         {static_cast<double>(u.other), kOther, "+"}};
        items.push_back(std::move(item));
    }
    if (items.empty()) {
        canvas.text(rect.x0, rect.y0, text::fitCells("no sessions", rect.width(), glyphs.ellipsis),
                    kDimStyle);
        return;
    }
    // Users that do not fit are counted on the last row rather than left out without a word.
    const auto rows = static_cast<std::size_t>(std::max(rect.height(), 0));
    if (items.size() > rows && rows > 0) {
        const std::size_t hidden = items.size() - (rows - 1);
        std::int64_t sessions = 0;
        for (std::size_t i = rows - 1; i < in.current->users.size(); ++i)
            sessions = monitor::saturatingAdd(sessions, in.current->users[i].total());
        items.resize(rows - 1);
        const std::string more = "+" + std::to_string(hidden) + " more user" + (hidden == 1 ? "" : "s") +
                                 " (" + std::to_string(sessions) + " sessions)";
        canvas.text(rect.x0, rect.y1 - 1, text::fitCells(more, rect.width(), glyphs.ellipsis), kDimStyle);
    }
    dash::drawBarList(canvas, rect, items, glyphs);
}

// The columns that fit, most telling first: pid, user, duration, blockers and the query stay
// down to the narrowest screens.
std::vector<dash::Column> queryColumns(int width, bool usage) {
    using text::Align;
    const bool wide = width >= 100, medium = width >= 76, narrow = width < 50;
    std::vector<dash::Column> columns;
    columns.push_back({"pid", narrow ? 5 : 6, 3, Align::Right, false});
    // What a backend costs the machine comes right after who it is, when it can be read and
    // there is room for it.
    if (usage && !narrow) {
        columns.push_back({"cpu%", 5, 4, Align::Right, false});
        columns.push_back({"mem", 8, 5, Align::Right, false});
        if (wide) columns.push_back({"io/s", 9, 5, Align::Right, false});
    }
    columns.push_back({"user", narrow ? 7 : 9, 4, Align::Left, false});
    if (medium) columns.push_back({"database", wide ? 12 : 8, 4, Align::Left, false});
    if (wide) columns.push_back({"client", 15, 6, Align::Left, false});
    if (!narrow) columns.push_back({"state", 8, 5, Align::Left, false});
    if (medium) columns.push_back({"wait", wide ? 16 : 10, 4, Align::Left, false});
    columns.push_back({"time", 6, 4, Align::Right, false});
    // Wide enough for a pid and the count of the others, and for a few pids on wide screens.
    columns.push_back({"blocked", narrow ? 8 : (width >= 140 ? 20 : 10), 3, Align::Left, false});
    columns.push_back({"query", 10, 6, Align::Left, true});
    return columns;
}

std::string cpuText(double percent) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, percent < 10 ? "%.1f" : "%.0f", percent);
    return buffer;
}

std::vector<std::string> queryCells(const monitor::Backend& b, int width,
                                    const std::map<std::int64_t, monitor::ProcessUsage>& usage) {
    const bool wide = width >= 100, medium = width >= 76, narrow = width < 50;
    std::vector<std::string> cells;
    cells.push_back(std::to_string(b.pid));
    if (!usage.empty() && !narrow) {
        const auto found = usage.find(b.pid);
        const monitor::ProcessUsage* u = found == usage.end() ? nullptr : &found->second;
        cells.push_back(u ? cpuText(u->cpuPercent) : "-");
        cells.push_back(u ? monitor::formatBytes(u->residentBytes) : "-");
        if (wide) {
            std::string io = "-";
            if (u && u->readPerSecond && u->writePerSecond)
                io = monitor::formatBytes(static_cast<std::int64_t>(*u->readPerSecond + *u->writePerSecond));
            cells.push_back(io);
        }
    }
    // A backend without a user (autovacuum, the server's own) is named by its type.
    cells.push_back(b.user.empty() && !b.backendType.empty() ? "[" + text::displaySafe(b.backendType) + "]"
                                                             : text::displaySafe(b.user));
    if (medium) cells.push_back(text::displaySafe(b.database));
    if (wide) cells.push_back(b.client.empty() ? "local" : text::displaySafe(b.client));
    if (!narrow) cells.push_back(stateText(b.state));
    if (medium) cells.push_back(waitText(b));
    cells.push_back(b.durationSeconds ? monitor::formatDuration(*b.durationSeconds) : "-");
    cells.push_back("");  // the blockers, fitted to the column's width by the caller
    const std::string type = b.backendType.empty() ? "" : "[" + text::displaySafe(b.backendType) + "] ";
    cells.push_back(type + text::displaySafe(b.query));
    return cells;
}

void drawQueries(dash::Canvas& canvas, const LiveInputs& in, const ViewState& state, const Rect& rect,
                 const dash::Glyphs& glyphs) {
    static const std::vector<monitor::Backend> none;
    const auto& backends = in.sessions ? *in.sessions : in.current ? in.current->backends : none;
    const auto columns = queryColumns(rect.width(), !in.usage.empty());
    const std::size_t timeColumn =
        static_cast<std::size_t>(std::find_if(columns.begin(), columns.end(),
                                              [](const dash::Column& c) { return c.header == "time"; }) -
                                 columns.begin());
    const int blockersWidth = dash::columnWidths(columns, rect.width())[timeColumn + 1];
    std::vector<dash::Row> rows;
    for (const auto& b : backends) {
        dash::Row row;
        row.cells = queryCells(b, rect.width(), in.usage);
        row.cells[timeColumn + 1] = blockersText(b.blockedBy, blockersWidth);
        if (isMarked(state.marks, b)) {
            row.cells[0] = std::string(markGlyph(glyphs)) + row.cells[0];
            row.style = kMarkedStyle;
        }
        row.cellStyles.resize(row.cells.size());
        const double age = b.durationSeconds.value_or(0);
        if (age > kAgeAlarmSeconds)
            row.cellStyles[timeColumn] = kAlarmStyle;
        else if (age > kAgeWarnSeconds)
            row.cellStyles[timeColumn] = kWarnStyle;
        if (!b.blockedBy.empty()) row.cellStyles[timeColumn + 1] = kAlarmStyle;
        rows.push_back(std::move(row));
    }
    dash::TableView view{state.selected, state.tableTop, true};
    dash::drawTable(canvas, rect, columns, rows, view, glyphs);
    if (rows.empty() && rect.height() >= 2) {
        const std::string message = in.current ? "no session is running a query" : "";
        canvas.text(rect.x0, rect.y0 + 1, text::fitCells(message, rect.width(), glyphs.ellipsis), kDimStyle);
    }
}

}  // namespace

void drawSessionsTab(dash::Canvas& canvas, const LiveInputs& in, const ViewState& state,
                     const SessionsLayout& layout, const dash::Glyphs& glyphs) {
    static const std::vector<monitor::Backend> none;
    const auto& listed = in.sessions ? *in.sessions : in.current ? in.current->backends : none;
    const std::size_t total = listed.size();
    if (!layout.roomy) {
        drawLimit(canvas, in, layout.limit, glyphs);
        drawUsers(canvas, in, layout.users, glyphs);
        drawQueries(canvas, in, state, layout.queries, glyphs);
        return;
    }
    drawLimit(canvas, in, dash::drawBox(canvas, layout.limit, glyphs, "Limit", kBorderStyle, kTitleStyle),
              glyphs);
    const std::string usersTitle =
        layout.users.width() >= 50 ? "Current  a active i idle t in tx w lock" : "Current";
    drawUsers(canvas, in, dash::drawBox(canvas, layout.users, glyphs, usersTitle, kBorderStyle, kTitleStyle),
              glyphs);
    // Idle sessions are listed only when another waits for them.
    const auto idle = static_cast<std::size_t>(std::count_if(
        listed.begin(), listed.end(), [](const monitor::Backend& b) { return b.state == "idle"; }));
    std::string title = "Query  " + std::to_string(total - idle) + " not idle";
    if (idle > 0) title += ", " + std::to_string(idle) + " idle blocking";
    if (const std::string order = orderTitle(state.order); !order.empty()) title += ", " + order;
    if (!state.marks.empty()) title += ", " + std::to_string(state.marks.size()) + " marked";
    const auto page = static_cast<std::size_t>(std::max(layout.queries.height() - 3, 1));
    if (total > page) {
        const std::size_t first = std::min(state.tableTop, total - page);
        title += ", " + std::to_string(first + 1) + "-" + std::to_string(first + page);
    }
    drawQueries(canvas, in, state,
                dash::drawBox(canvas, layout.queries, glyphs, title, kBorderStyle, kTitleStyle), glyphs);
}

}  // namespace quillmoor::live::screen
