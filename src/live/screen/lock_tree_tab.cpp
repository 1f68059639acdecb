// The lock tree tab: every blocking chain as a tree, head blockers at the roots.
#include "live/screen/lock_tree_tab.hpp"

#include <algorithm>
#include <map>

#include "live/screen/styles.hpp"
#include "monitor/format.hpp"
#include "platform/text/display.hpp"

namespace quillmoor::live::screen {

namespace dash = platform::dash;
namespace text = platform::text;

namespace {

// Levels of a chain drawn as indentation; deeper ones say their depth instead, so that a long
// chain (a queue of row-lock waiters is one) never pushes the pid out of its column.
constexpr int kIndentedLevels = 4;

// A root has no prefix. Each level adds two spaces and a "+ " up to depth 4, which gives eight
// spaces; from depth 5 on the indentation stays at eight and the number is written out, as in "+5
// " or "+30 ".
std::string treeCell(const LockTreeLine& line, std::string_view mark) {
    const int depth = line.row.depth;
    std::string cell(static_cast<std::size_t>(std::min(depth, kIndentedLevels)) * 2, ' ');
    if (depth > kIndentedLevels)
        cell += "+" + std::to_string(depth) + " ";
    else if (depth > 0)
        cell += "+ ";
    // The mark goes with the pid, so that the tree's indentation still reads.
    cell += std::string(mark) + std::to_string(line.row.pid);
    // Under several blockers it shows under each; a ring closes on a pid already above it.
    if (line.row.severalBlockers) cell += " *";
    if (line.row.inCycle) cell += " (ring)";
    return cell;
}

// A root shows how many wait behind it; a waiter shows the mode and object of the lock it awaits,
// "RowExclusiveLock" on public.orders becoming "RowExclusive public.orders". The cell stays empty
// when no awaited lock is known, as when the locks were not read.
std::string waitsFor(const LockTreeLine& line) {
    if (line.row.depth == 0)
        return line.row.waitingBehind > 0 ? "holds " + std::to_string(line.row.waitingBehind) : "";
    if (line.awaits == nullptr) return "";
    std::string mode = line.awaits->mode;
    // The size test keeps the subtraction from wrapping around, and leaves a mode that is just
    // "Lock" whole instead of empty.
    if (mode.size() > 4 && mode.compare(mode.size() - 4, 4, "Lock") == 0) mode.resize(mode.size() - 4);
    return text::displaySafe(mode + " " + line.awaits->object);
}

// The time spent waiting for the lock comes first, as it says more about a blocked session than
// the age of its query. Without it the session's own duration is shown, and "-" when neither is
// known.
std::string timeCell(const LockTreeLine& line) {
    if (line.awaits && line.awaits->waitingSeconds)
        return monitor::formatDuration(*line.awaits->waitingSeconds);
    if (line.backend && line.backend->durationSeconds)
        return monitor::formatDuration(*line.backend->durationSeconds);
    return "-";
}

}  // namespace

// The lines point into `current.backends` instead of copying the sessions, so the snapshot must
// outlive them and its backends must not be changed while they are in use.
std::vector<LockTreeLine> lockTreeLines(const monitor::Snapshot& current,
                                        const std::vector<monitor::LockInfo>* locks) {
    std::vector<monitor::WaitEdge> edges;
    std::map<std::int64_t, const monitor::Backend*> byPid;
    for (const auto& b : current.backends) {
        // Sessions that wait for nobody are passed on too, with an empty list; monitor::lockTree
        // decides which pids get a row.
        edges.push_back({b.pid, b.blockedBy});
        byPid[b.pid] = &b;
    }
    std::vector<LockTreeLine> lines;
    for (const auto& row : monitor::lockTree(edges)) {
        LockTreeLine line{row};
        const auto found = byPid.find(row.pid);
        // A blocker may be named in blockedBy without being in the sample. Its backend then stays
        // null, and the drawing code has to check for that before each use.
        if (found != byPid.end()) line.backend = found->second;
        if (locks) line.awaits = monitor::awaitedBy(*locks, row.pid);
        lines.push_back(line);
    }
    return lines;
}

// The cells of a row are pushed in the same order and under the same `narrow` and `wide`
// conditions as the columns. A column added in one place must be added in the other, or the later
// cells shift under the wrong headings.
void drawLockTree(dash::Canvas& canvas, const dash::Rect& rect, const std::vector<LockTreeLine>& lines,
                  dash::TableView& view, const dash::Glyphs& glyphs, const std::vector<Mark>& marks) {
    using text::Align;
    const bool wide = rect.width() >= 100, narrow = rect.width() < 60;
    std::vector<std::string> treeCells;
    // The pid column grows from 14 cells to the widest entry, with 22 as its upper limit. "
    // +30 1000030" measures 8 + 4 + 7 = 19, so it fits. The width is counted in screen cells, not
    // bytes, because the mark can be a multi-byte glyph.
    int treeWidth = 14;
    for (const auto& line : lines) {
        const monitor::Backend* b = line.backend;
        treeCells.push_back(treeCell(line, b && isMarked(marks, *b) ? markGlyph(glyphs) : ""));
        treeWidth = std::max(treeWidth, text::textCells(treeCells.back()));
    }
    std::vector<dash::Column> columns = {{"pid", std::min(treeWidth, 22), 7, Align::Left, false}};
    if (!narrow) columns.push_back({"user", 9, 4, Align::Left, false});
    columns.push_back({"waits for", wide ? 34 : rect.width() >= 76 ? 28 : 22, 8, Align::Left, false});
    columns.push_back({"time", 6, 4, Align::Right, false});
    if (wide) columns.push_back({"state", 8, 5, Align::Left, false});
    columns.push_back({"query", 10, 6, Align::Left, true});

    std::vector<dash::Row> rows;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const LockTreeLine& line = lines[i];
        dash::Row row;
        const monitor::Backend* b = line.backend;
        const bool marked = b && isMarked(marks, *b);
        row.cells.push_back(treeCells[i]);
        if (!narrow) row.cells.push_back(b ? text::displaySafe(b->user) : "");
        row.cells.push_back(waitsFor(line));
        row.cells.push_back(timeCell(line));
        if (wide) row.cells.push_back(b ? text::displaySafe(b->state) : "");
        row.cells.push_back(b ? text::displaySafe(b->query) : "(no row in this sample)");
        // Sized after the last cell is pushed, so there is one style for each cell and index 0
        // exists for the root's alarm style.
        row.cellStyles.resize(row.cells.size());
        if (line.row.depth == 0) row.cellStyles[0] = kAlarmStyle;
        if (marked) row.style = kMarkedStyle;
        rows.push_back(std::move(row));
    }
    dash::drawTable(canvas, rect, columns, rows, view, glyphs);
    // The first row of `rect` holds the column headings, so the message goes one below and needs a
    // height of at least 2.
    if (rows.empty() && rect.height() >= 2)
        canvas.text(rect.x0, rect.y0 + 1,
                    text::fitCells("no session waits for another", rect.width(), glyphs.ellipsis), kDimStyle);
}

}  // namespace quillmoor::live::screen
