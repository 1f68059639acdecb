// The sessions tab: the connection gauge, sessions per user and the sessions not idle.
#include "live/screen/sessions_tab.hpp"

#include <algorithm>
#include <cstdio>
#include <map>

#include "live/screen/session_order.hpp"
#include "live/screen/session_text.hpp"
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

// The application column's widths: it comes only when the query keeps kQueryKept cells beside
// it, and is the first to go on narrower screens.
constexpr int kApplicationLeast = 8;
constexpr int kApplicationMost = 24;
constexpr int kQueryKept = 24;

// The columns that fit, most telling first: pid, user, duration, blockers and the query stay
// down to the narrowest screens.
std::vector<dash::Column> queryColumns(int width, bool usage) {
    using text::Align;
    const bool wide = width >= 100, medium = width >= 76, narrow = width < 50;
    std::vector<dash::Column> columns;
    columns.push_back({"pid", narrow ? 5 : 6, 3, Align::Right, false});
    // What a backend costs the machine comes right after who it is, when it can be read and
    // there is room for it. Below 90 columns memory gives way, so that the blockers keep room
    // for a pid: who burns the CPU and who blocks whom are the questions of a small screen.
    if (usage && !narrow) {
        columns.push_back({"cpu%", 5, 4, Align::Right, false});
        if (width >= 88) columns.push_back({"mem", 8, 5, Align::Right, false});  // a 90-column terminal
        if (wide) columns.push_back({"io/s", 9, 5, Align::Right, false});
    }
    columns.push_back({"user", narrow ? 7 : 9, 4, Align::Left, false});
    if (medium) columns.push_back({"database", wide ? 12 : 8, 4, Align::Left, false});
    const std::size_t applicationAt = columns.size();
    // Wide enough for an IPv4 address and port in full on wide screens.
    if (wide) columns.push_back({"client", width >= 140 ? 21 : 15, 6, Align::Left, false});
    if (!narrow) columns.push_back({"state", 8, 5, Align::Left, false});
    if (medium) columns.push_back({"wait", wide ? 16 : 10, 4, Align::Left, false});
    columns.push_back({"time", 6, 4, Align::Right, false});
    // Wide enough for a pid and the count of the others, and for a few pids on wide screens.
    columns.push_back({"blocked", narrow ? 8 : (width >= 140 ? 20 : 10), 3, Align::Left, false});
    columns.push_back({"query", 10, 6, Align::Left, true});
    int taken = kQueryKept + static_cast<int>(columns.size());  // the query and a blank per column
    for (const auto& c : columns)
        if (!c.flex) taken += c.width;
    const int application = std::min(width - taken, kApplicationMost);
    if (application >= kApplicationLeast)
        columns.insert(columns.begin() + static_cast<long>(applicationAt),
                       {"application", application, application, Align::Left, false});
    return columns;
}

std::string cpuText(double percent) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, percent < 10 ? "%.1f" : "%.0f", percent);
    return buffer;
}

std::string usageCell(const std::string& header, const monitor::ProcessUsage* u) {
    if (u == nullptr) return "-";
    if (header == "cpu%") return cpuText(u->cpuPercent);
    if (header == "mem") return monitor::formatBytes(u->residentBytes);
    if (u->readPerSecond && u->writePerSecond)
        return monitor::formatBytes(static_cast<std::int64_t>(*u->readPerSecond + *u->writePerSecond));
    return "-";
}

// A process that is not a client's session says what it is before its query, and a parallel
// worker whose it is.
std::string kindPrefix(const monitor::Backend& b) {
    if (monitor::isClientBackend(b)) return "";
    const std::string leader = b.leaderPid ? " of " + std::to_string(*b.leaderPid) : "";
    return "[" + text::displaySafe(b.backendType) + leader + "] ";
}

// The row's cells, one per column; the blockers are left to the caller, which knows the width
// its column got.
std::vector<std::string> queryCells(const monitor::Backend& b, const std::vector<dash::Column>& columns,
                                    const std::map<std::int64_t, monitor::ProcessUsage>& usage) {
    const auto found = usage.find(b.pid);
    const monitor::ProcessUsage* u = found == usage.end() ? nullptr : &found->second;
    std::vector<std::string> cells;
    for (const auto& c : columns) {
        const std::string& h = c.header;
        if (h == "pid")
            cells.push_back(std::to_string(b.pid));
        else if (h == "cpu%" || h == "mem" || h == "io/s")
            cells.push_back(usageCell(h, u));
        else if (h == "user")
            // A backend without a user (autovacuum, the server's own) is named by its type.
            cells.push_back(b.user.empty() && !b.backendType.empty()
                                ? "[" + text::displaySafe(b.backendType) + "]"
                                : text::displaySafe(b.user));
        else if (h == "database")
            cells.push_back(text::displaySafe(b.database));
        else if (h == "application")
            cells.push_back(text::displaySafe(b.application));
        else if (h == "client")
            cells.push_back(clientText(b));
        else if (h == "state")
            cells.push_back(stateText(b.state));
        else if (h == "wait")
            cells.push_back(waitText(b));
        else if (h == "time")
            cells.push_back(b.durationSeconds ? monitor::formatDuration(*b.durationSeconds) : "-");
        else if (h == "query")
            cells.push_back(kindPrefix(b) + text::displaySafe(b.query));
        else
            cells.push_back("");
    }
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
        row.cells = queryCells(b, columns, in.usage);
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
    std::size_t idle = 0, processes = 0;
    for (const auto& b : listed) {
        if (!monitor::isClientBackend(b))
            ++processes;
        else if (b.state == "idle")
            ++idle;
    }
    std::string title = "Query  " + std::to_string(total - idle - processes) + " not idle";
    if (idle > 0) title += ", " + std::to_string(idle) + " idle blocking";
    // Hidden, a process that holds a session up is still listed, so the count is not told then.
    if (state.order.hideProcesses)
        title += ", other processes hidden";
    else if (processes > 0)
        title += ", " + std::to_string(processes) + " other process" + (processes == 1 ? "" : "es");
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
