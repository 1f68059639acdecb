// The disk tab: databases by size with growth, commits and cache hits, and the largest tables.
#include <algorithm>

#include "live/screen/disk_tab.hpp"
#include "live/screen/styles.hpp"
#include "live/screen/thresholds.hpp"
#include "live/screen/wraparound_panel.hpp"
#include "monitor/format.hpp"
#include "monitor/rates.hpp"
#include "platform/dash/frame.hpp"
#include "platform/dash/layout.hpp"
#include "platform/dash/table.hpp"
#include "platform/text/display.hpp"

namespace quillmoor::live::screen {

namespace dash = platform::dash;
namespace text = platform::text;

namespace {

// Needs `in.disk` and its `databases` to be set, which drawDiskTab checks before calling. A row
// joins three sources: the newest disk sample for name and size, databaseRates for what changed
// since the earlier samples, and the transaction-ID ages once they have been read. An unknown
// figure is drawn as "-", so that it is not mistaken for a zero.
void drawDatabases(dash::Canvas& canvas, const LiveInputs& in, const Rect& rect, const dash::Glyphs& glyphs) {
    using text::Align;
    const bool narrow = rect.width() < 56;
    std::vector<dash::Column> columns = {{"database", 12, 6, Align::Left, true},
                                         {"size", 9, 7, Align::Right, false},
                                         {narrow ? "growth" : "growth/min", narrow ? 12 : 14, 8, Align::Right, false},
                                         {narrow ? "tx/s" : "commits/s", narrow ? 6 : 9, 4, Align::Right, false},
                                         {narrow ? "hit" : "cache hit", narrow ? 6 : 9, 5, Align::Right, false}};
    // Transaction-ID ages, once read, get a column of their own: the first thing to check.
    const monitor::WraparoundSample* ages = in.tabs && in.tabs->wraparound ? &*in.tabs->wraparound : nullptr;
    // Appended last, so the columns before it keep their places with or without ages; the cache
    // hit's warning style below relies on its index.
    if (ages) columns.push_back({narrow ? "xid" : "xid age", narrow ? 5 : 7, 4, Align::Right, false});
    // Without an earlier sample the rates are unknown rather than made up.
    const monitor::Snapshot& first = in.diskFirst ? *in.diskFirst : *in.disk;
    // When an earlier sample is missing the newest stands in for it, so databaseRates gets three
    // snapshots either way.
    const monitor::Snapshot& before = in.diskBefore ? *in.diskBefore : *in.disk;
    const auto rates = monitor::databaseRates(first, before, *in.disk);
    std::vector<dash::Row> rows;
    for (std::size_t i = 0; i < in.disk->databases->size(); ++i) {
        const auto& d = (*in.disk->databases)[i];
        // Rates are matched by position, not by name: entry i has to belong to the i-th database
        // of the newest sample.
        const auto& r = rates[i];
        dash::Row row;
        // The size is formatted only when `sizeVisible` says so; the 0 of a hidden database would
        // otherwise read as an empty one.
        row.cells = {text::displaySafe(d.name), d.sizeVisible ? monitor::formatBytes(d.bytes) : "-",
                     r.growthBytesPerMinute ? monitor::formatBytesPerMinute(*r.growthBytesPerMinute) : "-",
                     r.commitsPerSecond ? monitor::formatPerSecond(*r.commitsPerSecond) : "-",
                     r.cacheHitRatio ? monitor::formatPercent(*r.cacheHitRatio) : "-"};
        if (ages) {
            // Compares the raw name: the text in the cell has been through displaySafe and may no
            // longer match.
            const auto age = std::find_if(ages->databases.begin(), ages->databases.end(),
                                          [&](const monitor::XidAge& a) { return a.name == d.name; });
            row.cells.push_back(age == ages->databases.end() ? "-" : millions(age->age));
            // Grown to one style per cell first, so that back() is the age's own style and not an
            // earlier column's.
            row.cellStyles.resize(row.cells.size());
            if (age != ages->databases.end()) row.cellStyles.back() = ageStyle(age->age, ages->freezeMaxAge);
        }
        // Matters when there are no ages: cellStyles has not been sized yet, and index 4 below
        // would lie past its end.
        row.cellStyles.resize(row.cells.size());
        // Cell 4 is the cache hit, after database 0, size 1, growth 2 and commits 3. An unknown
        // ratio gets no warning.
        if (r.cacheHitRatio && *r.cacheHitRatio < kCacheHitWarn) row.cellStyles[4] = kWarnStyle;
        rows.push_back(std::move(row));
    }
    dash::TableView view{0, 0, false};
    dash::drawTable(canvas, rect, columns, rows, view, glyphs);
}

// Needs `in.disk->tables` to be set, which drawDiskTab checks as well. Rows keep the sample's
// order; nothing is sorted here.
void drawTables(dash::Canvas& canvas, const LiveInputs& in, const Rect& rect, const dash::Glyphs& glyphs) {
    using text::Align;
    const bool narrow = rect.width() < 56;
    std::vector<dash::Column> columns = {{"table", 16, 8, Align::Left, true},
                                         {"total", 9, 7, Align::Right, false},
                                         {"heap", 9, 7, Align::Right, false},
                                         {narrow ? "idx" : "index", 9, 7, Align::Right, false},
                                         {narrow ? "rows" : "rows (est)", narrow ? 7 : 10, 5, Align::Right, false}};
    std::vector<dash::Row> rows;
    for (const auto& t : *in.disk->tables) {
        dash::Row row;
        // A negative row estimate is drawn as "-", while an estimate of 0 is printed as a number.
        row.cells = {text::displaySafe(t.name), monitor::formatBytes(t.totalBytes), monitor::formatBytes(t.heapBytes),
                     monitor::formatBytes(t.indexBytes),
                     t.estimatedRows < 0 ? "-" : std::to_string(t.estimatedRows)};
        rows.push_back(std::move(row));
    }
    dash::TableView view{0, 0, false};
    dash::drawTable(canvas, rect, columns, rows, view, glyphs);
    // The note goes on the area's second row, below the headings, so an area of a single row does
    // without it.
    if (rows.empty() && rect.height() >= 2)
        canvas.text(rect.x0, rect.y0 + 1, text::fitCells("no tables", rect.width(), glyphs.ellipsis), kDimStyle);
}

}  // namespace

void drawDiskTab(dash::Canvas& canvas, const LiveInputs& in, const SessionsLayout& layout,
                 const dash::Glyphs& glyphs) {
    const Rect body = layout.body;
    if (body.empty()) return;
    // Both lists are required: with one of them missing, neither table is drawn.
    const bool ready = in.disk && in.disk->databases && in.disk->tables;
    // Without figures one line is counted, for the message that takes their place.
    const std::size_t databases = ready ? in.disk->databases->size() : 1;
    // The databases get what they need up to half the room; the tables the rest.
    const int frame = layout.roomy ? 2 : 1;  // a frame, or a title line
    // The extra line is for the headings: three databases want 3 + 1 + 2 = 6 rows in a box, or 5
    // under a title line.
    const int wanted = static_cast<int>(databases) + 1 + frame;
    const int top = std::clamp(wanted, std::min(body.height(), 3 + frame), std::max(body.height() / 2, 3));
    const auto parts = dash::split(body, dash::Axis::Rows, {dash::Part::fixed(top), dash::Part::flex(1)});
    const std::string tablesTitle = "Largest tables of " + text::displaySafe(in.database);
    Rect dbRect = parts[0], tableRect = parts[1];
    if (layout.roomy) {
        dbRect = dash::drawBox(canvas, parts[0], glyphs, "Databases by size", kBorderStyle, kTitleStyle);
        tableRect = dash::drawBox(canvas, parts[1], glyphs, tablesTitle, kBorderStyle, kTitleStyle);
    } else {
        canvas.text(parts[0].x0, parts[0].y0, text::fitCells("Databases", parts[0].width(), glyphs.ellipsis),
                    kTitleStyle);
        canvas.text(parts[1].x0, parts[1].y0, text::fitCells(tablesTitle, parts[1].width(), glyphs.ellipsis),
                    kTitleStyle);
        // Steps past the title line; the min keeps y0 from passing y1 when a part has no rows.
        dbRect.y0 = std::min(dbRect.y0 + 1, dbRect.y1);
        tableRect.y0 = std::min(tableRect.y0 + 1, tableRect.y1);
    }
    if (!ready) {
        // The failure is told only while there are no figures to draw; once there are, they are
        // drawn without it.
        if (in.diskGivenUp)
            canvas.text(dbRect.x0, dbRect.y0,
                        text::fitCells("disk figures given up, tried again shortly: " +
                                           text::displaySafe(*in.diskGivenUp),
                                       dbRect.width(), glyphs.ellipsis),
                        kWarnStyle);
        else
            canvas.text(dbRect.x0, dbRect.y0,
                        text::fitCells("sampling the disk figures...", dbRect.width(), glyphs.ellipsis),
                        kDimStyle);
        // The two calls below dereference `in.disk` and both lists, so they must not be reached
        // without them. The titles are already drawn by now.
        return;
    }
    drawDatabases(canvas, in, dbRect, glyphs);
    drawTables(canvas, in, tableRect, glyphs);
}

}  // namespace quillmoor::live::screen
