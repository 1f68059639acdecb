// The replication tab: a primary's standbys and slots, or a standby's own lag.
#include "live/screen/replication_tab.hpp"

#include <algorithm>
#include <cstdio>

#include "live/screen/styles.hpp"
#include "monitor/format.hpp"
#include "platform/dash/frame.hpp"
#include "platform/dash/table.hpp"
#include "platform/text/display.hpp"

namespace quillmoor::live::screen {

namespace dash = platform::dash;
namespace text = platform::text;
using dash::Rect;

namespace {

// Draws the state of replication from one sample and sums the same sample up in a few words for
// the header. drawReplication splits its area from the top down: the standby's own lines if the
// sample has a position, then the table of senders, then the table of slots. Each table gets its
// title or box from framed and fills the rect that framed hands back. Text from the sample goes
// through displaySafe before it is cut to width, because escaping can make it longer. Figures that
// are absent show as "-", which keeps them apart from a real zero.
std::string bytes(const std::optional<std::int64_t>& b) { return b ? monitor::formatBytes(*b) : "-"; }

// Below ten seconds a tenth matters, so 1.25 shows as "1.2s"; from ten on monitor::formatDuration
// takes over, and 42.0 shows as "42s". The choice is made before rounding, so 9.96 still takes the
// first way and shows as "10.0s".
std::string seconds(const std::optional<double>& s) {
    if (!s) return "-";
    if (*s < 10) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%.1fs", *s);
        return buffer;
    }
    return monitor::formatDuration(*s);
}

// Returns the rect left for the content. Without room for a box the title takes the first line and
// the content starts below it; the std::min keeps a rect one line high from ending above its own
// start, so it comes back empty.
Rect framed(dash::Canvas& canvas, const Rect& rect, bool roomy, const std::string& title,
            const dash::Glyphs& glyphs) {
    if (roomy) return dash::drawBox(canvas, rect, glyphs, title, kBorderStyle, kTitleStyle);
    canvas.text(rect.x0, rect.y0, text::fitCells(title, rect.width(), glyphs.ellipsis), kTitleStyle);
    return Rect{rect.x0, std::min(rect.y0 + 1, rect.y1), rect.x1, rect.y1};
}

void drawSenders(dash::Canvas& canvas, const Rect& rect, const monitor::ReplicationSample& s,
                 const dash::Glyphs& glyphs) {
    using text::Align;
    // The client column appears from 100 cells on. The same flag must guard its heading and its
    // cell below, or the cells after it would slide under the wrong headings.
    const bool wide = rect.width() >= 100;
    std::vector<dash::Column> columns = {{"standby", 14, 6, Align::Left, true},
                                         {"state", 9, 5, Align::Left, false}};
    if (wide) columns.push_back({"client", 15, 6, Align::Left, false});
    for (const char* h : {"sent", "write", "flush", "replay"})
        columns.push_back({h, 9, 5, Align::Right, false});
    columns.push_back({"replay lag", 10, 5, Align::Right, false});
    std::vector<dash::Row> rows;
    for (const auto& w : s.senders) {
        dash::Row row;
        // A standby that gives no application name is listed by its pid, so the row can still be
        // told apart. The sync state is added just when it says more than the usual: "async" or
        // nothing leaves "streaming", while "sync" gives "streaming sync".
        row.cells = {text::displaySafe(w.application.empty() ? std::to_string(w.pid) : w.application),
                     text::displaySafe(
                         w.state + (w.syncState == "async" || w.syncState.empty() ? "" : " " + w.syncState))};
        if (wide) row.cells.push_back(text::displaySafe(w.client));
        row.cells.push_back(bytes(w.sentLagBytes));
        row.cells.push_back(bytes(w.writeLagBytes));
        row.cells.push_back(bytes(w.flushLagBytes));
        row.cells.push_back(bytes(w.replayLagBytes));
        row.cells.push_back(seconds(w.replayLagSeconds));
        rows.push_back(std::move(row));
    }
    dash::TableView view{0, 0, false};
    dash::drawTable(canvas, rect, columns, rows, view, glyphs);
    // The message goes on the second line of the rect, so it needs a height of at least two; a
    // lower rect goes without it.
    if (rows.empty() && rect.height() >= 2)
        canvas.text(rect.x0, rect.y0 + 1,
                    text::fitCells("no standby is connected", rect.width(), glyphs.ellipsis), kDimStyle);
}

void drawSlots(dash::Canvas& canvas, const Rect& rect, const monitor::ReplicationSample& s,
               const dash::Glyphs& glyphs) {
    using text::Align;
    std::vector<dash::Column> columns = {
        {"slot", 16, 6, Align::Left, true},   {"type", 8, 4, Align::Left, false},
        {"active", 6, 3, Align::Left, false}, {"retained", 9, 5, Align::Right, false},
        {"wal", 10, 4, Align::Left, false},   {"xmin age", 10, 5, Align::Right, false}};
    std::vector<dash::Row> rows;
    for (const auto& slot : s.slots) {
        dash::Row row;
        row.cells = {text::displaySafe(slot.name),      text::displaySafe(slot.type),
                     slot.active ? "yes" : "no",        bytes(slot.retainedBytes),
                     text::displaySafe(slot.walStatus), slot.xminAge ? std::to_string(*slot.xminAge) : "-"};
        // The styles are set by index, so the list must first be as long as the cells. Index 2 is
        // "active" and index 4 is "wal"; moving a column means changing these numbers too.
        row.cellStyles.resize(row.cells.size());
        // A slot nobody uses keeps WAL for ever; one whose WAL is going is about to break.
        if (!slot.active) row.cellStyles[2] = kWarnStyle;
        if (slot.walStatus == "unreserved" || slot.walStatus == "lost") row.cellStyles[4] = kAlarmStyle;
        rows.push_back(std::move(row));
    }
    dash::TableView view{0, 0, false};
    dash::drawTable(canvas, rect, columns, rows, view, glyphs);
    if (rows.empty() && rect.height() >= 2)
        canvas.text(rect.x0, rect.y0 + 1,
                    text::fitCells("no replication slot", rect.width(), glyphs.ellipsis), kDimStyle);
}

}  // namespace

std::string replicationHeadline(const monitor::ReplicationSample& s) {
    // A standby is described by its own replay, even if it has senders as well; they are counted
    // just for a server without a position.
    if (s.position) {
        std::string out = s.position->receiving ? "standby, streaming" : "standby, not streaming";
        if (s.position->lastReplayAgeSeconds)
            out += ", replay " + seconds(s.position->lastReplayAgeSeconds) + " behind";
        return out;
    }
    // Slots alone give no headline: a primary with slots but no sender returns the empty string.
    if (s.senders.empty()) return "";
    std::string out = std::to_string(s.senders.size()) + (s.senders.size() == 1 ? " standby" : " standbys");
    if (const auto lag = s.headlineLagSeconds()) out += ", lag " + seconds(lag);
    return out;
}

void drawReplication(dash::Canvas& canvas, const Rect& rect, bool roomy,
                     const monitor::ReplicationSample* sample, const dash::Glyphs& glyphs,
                     std::string_view missing) {
    if (rect.empty()) return;
    // No sample and an empty sample are different cases: the first shows the caller's text and
    // stops, the second goes on to draw both tables with their "no ..." messages.
    if (sample == nullptr) {
        canvas.text(rect.x0, rect.y0, text::fitCells(std::string(missing), rect.width(), glyphs.ellipsis),
                    kDimStyle);
        return;
    }
    int y = rect.y0;
    if (sample->position) {
        const auto& p = *sample->position;
        const std::string lines[] = {
            std::string("this server is a standby, ") +
                (p.receiving ? "streaming from its primary" : "not streaming"),
            "received, not yet replayed: " + bytes(p.replayLagBytes),
            "last replayed transaction: " +
                (p.lastReplayTime.empty() ? std::string("none yet") : p.lastReplayTime) +
                (p.lastReplayAgeSeconds ? ", " + seconds(p.lastReplayAgeSeconds) + " ago" : ""),
        };
        for (const auto& line : lines) {
            if (y >= rect.y1) break;
            canvas.text(rect.x0, y++, text::fitCells(text::displaySafe(line), rect.width(), glyphs.ellipsis),
                        kPlainStyle);
        }
        // Leaves a blank line between the standby's lines and the tables. In a low rect this can
        // take y past the bottom, hence the std::min when the rest is worked out.
        ++y;
    }
    const Rect rest{rect.x0, std::min(y, rect.y1), rect.x1, rect.y1};
    // The senders get half of the rest but at least three lines, and the slots get what remains.
    // With 20 lines that is 10 and 10, with 5 it is 3 and 2, and with 2 the senders take both and
    // the slots are not drawn.
    const int half = std::max(rest.height() / 2, 3);
    const Rect senders{rest.x0, rest.y0, rest.x1, std::min(rest.y0 + half, rest.y1)};
    const Rect slots{rest.x0, senders.y1, rest.x1, rest.y1};
    if (!senders.empty())
        drawSenders(canvas, framed(canvas, senders, roomy, "Standbys and WAL senders", glyphs), *sample,
                    glyphs);
    if (!slots.empty())
        drawSlots(canvas, framed(canvas, slots, roomy, "Replication slots", glyphs), *sample, glyphs);
}

}  // namespace quillmoor::live::screen
