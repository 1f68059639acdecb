// The activity tab: top statements, what the server waits on, and the long commands' progress.
#include "live/screen/activity_tab.hpp"

#include <algorithm>
#include <cstdio>

#include "live/screen/styles.hpp"
#include "monitor/format.hpp"
#include "platform/dash/frame.hpp"
#include "platform/text/display.hpp"

namespace quillmoor::live::screen {

namespace dash = platform::dash;
namespace text = platform::text;
using dash::Rect;

namespace {

// Picks the precision by size: from 100 up the decimals are dropped, so 350 gives "350 ms", while
// 0.43 gives "0.43 ms" and short times stay distinguishable.
std::string milliseconds(double ms) {
    char buffer[32];
    if (ms >= 100)
        std::snprintf(buffer, sizeof buffer, "%.0f ms", ms);
    else
        std::snprintf(buffer, sizeof buffer, "%.2f ms", ms);
    return buffer;
}

// Builds the column list and the row cells separately, then hands both to the table. `narrow` and
// `wide` must guard the same entries in the same order in both places, or figures land under the
// wrong heading. Below 60 cells there are four columns, from 60 to 99 five, and from 100 eight.
void drawStatements(dash::Canvas& canvas, const Rect& rect, const ActivityFigures& f, dash::TableView& view,
                    const dash::Glyphs& glyphs) {
    using text::Align;
    const bool wide = rect.width() >= 100, narrow = rect.width() < 60;
    std::vector<dash::Column> columns = {{"calls/s", 8, 5, Align::Right, false},
                                         {"time/s", 9, 6, Align::Right, false},
                                         {"mean", 9, 6, Align::Right, false}};
    if (!narrow) columns.push_back({"rows/s", 7, 5, Align::Right, false});
    if (wide) {
        columns.push_back({"hit/s", 7, 5, Align::Right, false});
        columns.push_back({"read/s", 7, 5, Align::Right, false});
        columns.push_back({"temp/s", 7, 5, Align::Right, false});
    }
    columns.push_back({"statement", 10, 6, Align::Left, true});
    std::vector<dash::Row> rows;
    // A null pointer and an empty list both leave `rows` empty, so both end in the note below.
    if (f.statements)
        for (const auto& r : *f.statements) {
            dash::Row row;
            // `meanMs` is optional; a dash keeps the cell in place so that the later ones do not
            // shift left.
            row.cells = {monitor::formatPerSecond(r.callsPerSecond), milliseconds(r.timeMsPerSecond),
                         r.meanMs ? milliseconds(*r.meanMs) : "-"};
            if (!narrow) row.cells.push_back(monitor::formatPerSecond(r.rowsPerSecond));
            if (wide) {
                row.cells.push_back(monitor::formatPerSecond(r.hitPerSecond));
                row.cells.push_back(monitor::formatPerSecond(r.readPerSecond));
                row.cells.push_back(monitor::formatPerSecond(r.tempPerSecond));
            }
            // The query is the one cell whose text is not formatted here, so it goes through
            // displaySafe first.
            row.cells.push_back(text::displaySafe(r.now.query));
            rows.push_back(std::move(row));
        }
    dash::drawTable(canvas, rect, columns, rows, view, glyphs);
    // Drawn after the table and one line down, which leaves the table's first line alone. With a
    // height of 1 that line would fall outside `rect`, so the note is left out.
    if (rows.empty() && rect.height() >= 2) {
        const std::string note =
            f.statementsNote.empty() ? "no statement ran in the last interval" : f.statementsNote;
        canvas.text(rect.x0, rect.y0 + 1,
                    text::fitCells(text::displaySafe(note), rect.width(), glyphs.ellipsis), kDimStyle);
    }
}

// Lists the waits one to a line in the order given, without sorting; entries beyond the height of
// `rect` are dropped.
void drawWaits(dash::Canvas& canvas, const Rect& rect, const ActivityFigures& f, const dash::Glyphs& glyphs) {
    if (f.waits.empty()) {
        canvas.text(rect.x0, rect.y0, text::fitCells("no active session", rect.width(), glyphs.ellipsis),
                    kDimStyle);
        return;
    }
    for (int i = 0; i < rect.height() && i < static_cast<int>(f.waits.size()); ++i) {
        const auto& w = f.waits[static_cast<std::size_t>(i)];
        char figures[48];
        // The fixed widths line the names up: 12.5 and 30 give "  12.5 avg   30 peak  ".
        std::snprintf(figures, sizeof figures, "%6.1f avg %4zu peak  ", w.averageSessions, w.peakSessions);
        // An entry without an event shows its type alone, as in "CPU"; otherwise the two are
        // joined, as in "Lock:transactionid".
        const std::string name = w.event.empty() ? w.type : w.type + ":" + w.event;
        canvas.text(rect.x0, rect.y0 + i,
                    text::fitCells(figures + text::displaySafe(name), rect.width(), glyphs.ellipsis),
                    w.type == "Lock" ? kWarnStyle : kPlainStyle);
    }
}

void drawProgress(dash::Canvas& canvas, const Rect& rect, const ActivityFigures& f,
                  const dash::Glyphs& glyphs) {
    // A null sample means there is no reading, and `progressNote` may say why. A sample with no
    // commands means nothing is running, so the note is ignored then. Past this block `f.progress`
    // can be dereferenced.
    if (f.progress == nullptr || f.progress->commands.empty()) {
        const std::string note = f.progress == nullptr && !f.progressNote.empty()
                                     ? f.progressNote
                                     : "no vacuum, index build, copy or backup running";
        canvas.text(rect.x0, rect.y0, text::fitCells(note, rect.width(), glyphs.ellipsis), kDimStyle);
        return;
    }
    for (int i = 0; i < rect.height() && i < static_cast<int>(f.progress->commands.size()); ++i) {
        const auto& p = f.progress->commands[static_cast<std::size_t>(i)];
        std::string line = std::to_string(p.pid) + " " + p.command;
        if (!p.relation.empty()) line += " " + p.relation;
        // The percentage, like the rate, relation and phase, is left out when it is not available,
        // so a line has no fixed columns.
        if (const auto done = monitor::fractionDone(p)) line += "  " + monitor::formatPercent(*done);
        if (f.progressBefore) {
            // The rate needs the earlier sample as well as this one: 100 blocks done at second 100
            // and 600 at second 110 make 50 a second.
            const auto rate = monitor::progressRate(*f.progressBefore, f.progress->serverEpochSeconds, p);
            // Bytes get a size with "/s" added here; other units follow formatPerSecond, which
            // already supplies the "/s", as in "50/s blocks".
            if (rate && p.unit == "bytes")
                line += "  " + monitor::formatBytes(static_cast<std::int64_t>(*rate)) + "/s";
            else if (rate)
                line += "  " + monitor::formatPerSecond(*rate) + " " + p.unit;
        }
        if (!p.phase.empty()) line += "  " + p.phase;
        canvas.text(rect.x0, rect.y0 + i,
                    text::fitCells(text::displaySafe(line), rect.width(), glyphs.ellipsis), kPlainStyle);
    }
}

// Draws the title and returns the area left for the contents, so callers must draw in the returned
// rectangle and not in the one they passed. The plain form spends one line on the title; the min
// keeps the top from passing the bottom when there is no line to spare.
Rect framed(dash::Canvas& canvas, const Rect& rect, bool roomy, const std::string& title,
            const dash::Glyphs& glyphs) {
    if (roomy) return dash::drawBox(canvas, rect, glyphs, title, kBorderStyle, kTitleStyle);
    canvas.text(rect.x0, rect.y0, text::fitCells(title, rect.width(), glyphs.ellipsis), kTitleStyle);
    return Rect{rect.x0, std::min(rect.y0 + 1, rect.y1), rect.x1, rect.y1};
}

}  // namespace

void drawActivity(dash::Canvas& canvas, const Rect& rect, bool roomy, const ActivityFigures& figures,
                  dash::TableView& statementsView, const dash::Glyphs& glyphs) {
    if (rect.empty()) return;
    // The statements take what the two short lists leave; each list keeps a few lines.
    const int frame = roomy ? 2 : 1;
    // A quarter of the height beyond 4 lines, between 1 and 6. At 24 lines it is (24 - 4) / 4 = 5,
    // so each list takes 7 lines boxed or 6 plain, and the statements get 10 or 12.
    const int listLines = std::clamp((rect.height() - 4) / 4, 1, 6);
    const int listHeight = listLines + frame;
    // At least 2 lines go to the statements however short the area is; the lists give way first.
    const int statementsHeight = std::max(rect.height() - 2 * listHeight, 2);
    // Each part starts where the one above ends, and each bottom is capped at `rect.y1`. In a
    // plain area of 3 lines the statements take 2, the waits 1, and the progress is empty and
    // skipped below.
    const Rect statements{rect.x0, rect.y0, rect.x1, std::min(rect.y0 + statementsHeight, rect.y1)};
    const Rect waits{rect.x0, statements.y1, rect.x1, std::min(statements.y1 + listHeight, rect.y1)};
    const Rect progress{rect.x0, waits.y1, rect.x1, rect.y1};
    drawStatements(canvas,
                   framed(canvas, statements, roomy, "Top statements, change over the last interval", glyphs),
                   figures, statementsView, glyphs);
    if (!waits.empty()) {
        std::string title = "Waits";
        // The span is named only when it is known: 300 seconds give "Waits, last 5m".
        if (figures.waitSpanSeconds > 0)
            title += ", last " + monitor::formatDuration(figures.waitSpanSeconds);
        drawWaits(canvas, framed(canvas, waits, roomy, title, glyphs), figures, glyphs);
    }
    if (!progress.empty())
        drawProgress(canvas, framed(canvas, progress, roomy, "Progress", glyphs), figures, glyphs);
}

}  // namespace quillmoor::live::screen
