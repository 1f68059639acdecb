// The live view's screen as a pure function of its samples, its state and the terminal's size:
// the frame around both tabs (tab bar, header, status line, boxes over it) and the rates.
#include "live/screen/panels.hpp"

#include <algorithm>

#include "live/screen/activity_tab.hpp"
#include "live/screen/disk_tab.hpp"
#include "live/screen/format.hpp"
#include "live/screen/layout.hpp"
#include "live/screen/lock_tree_tab.hpp"
#include "live/screen/replication_tab.hpp"
#include "live/screen/sessions_tab.hpp"
#include "live/screen/styles.hpp"
#include "live/screen/tab_bar.hpp"
#include "live/screen/trend_panel.hpp"
#include "live/screen/wraparound_panel.hpp"
#include "monitor/format.hpp"
#include "platform/dash/frame.hpp"
#include "platform/dash/modal.hpp"
#include "platform/dash/theme.hpp"
#include "platform/text/display.hpp"

namespace quillmoor::live::screen {

namespace dash = platform::dash;
namespace text = platform::text;

namespace {

// The right edge of the bar holds one of two things. A replay puts its title there and returns, so
// the pause, refresh and REC marks belong to the live view alone.
void drawTabs(dash::Canvas& canvas, const ViewState& state, bool serversTab, const Rect& row,
              const dash::Glyphs& glyphs, const LiveInputs& in) {
    dash::TabBar tabs = liveTabs(dash::defaultTheme(), serversTab);
    tabs.block.rect = row;
    tabs.block.border = false;
    // The tab's enum value is also its position in the bar, so the enum and liveTabs must keep the
    // same order. With the servers tab in the bar the active position moves up by one.
    tabs.setActive(static_cast<std::size_t>(state.tab) + (serversTab ? 1 : 0));
    dash::drawTabBar(canvas, tabs, glyphs);
    if (in.replay) {
        const std::string title = replayTitle(*in.replay) + " ";
        canvas.text(row.x1 - text::textCells(title), row.y0, title, kWarnStyle);
        return;
    }
    const std::string right =
        state.paused ? "PAUSED " : "refresh " + std::to_string(state.intervalSeconds) + "s ";
    // Placement counts terminal cells, not bytes, so the text ends flush at x1. Its trailing space
    // keeps the last column blank.
    const int cells = text::textCells(right);
    canvas.text(row.x1 - cells, row.y0, right, state.paused ? kWarnStyle : kDimStyle);
    // REC takes three cells and one blank before the text to its right. With "refresh 2s " (11
    // cells) ending at column 80, it starts at 65 and the refresh text at 69.
    if (in.recording) canvas.text(row.x1 - cells - 4, row.y0, "REC", kAlarmStyle);
}

// Left text, and right text kept whole against the right edge when both fit.
void drawSplitLine(dash::Canvas& canvas, const Rect& rect, int row, const std::string& left,
                   dash::Style leftStyle, const std::string& right, dash::Style rightStyle,
                   const dash::Glyphs& glyphs) {
    // A header squeezed to one row drops its second line here, so callers need not check the
    // height themselves.
    if (row >= rect.height()) return;
    const int y = rect.y0 + row;
    const int rightCells = text::textCells(right);
    // The two spare cells leave the left text at least one cell and a blank before the right text.
    // With a width of 78 and 12 cells on the right, the left gets 65. A right text that does not
    // fit is left out whole, not cut, and the left then gets the full width.
    const bool rightFits = rightCells + 2 <= rect.width();
    const int leftRoom = rightFits ? rect.width() - rightCells - 1 : rect.width();
    canvas.text(rect.x0, y, text::fitCells(left, leftRoom, glyphs.ellipsis), leftStyle);
    if (rightFits) canvas.text(rect.x1 - rightCells, y, right, rightStyle);
}

// Needs a current sample, since it reads in.current unchecked; drawHeader calls it after its own
// null test.
std::string ageText(const LiveInputs& in) {
    // The cast drops fractions, so 14.9 s reads as 14. A sample stamped later than `now`, as after
    // a clock change, would give a negative age and is held at 0.
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(in.now - in.current->takenAt).count();
    return "data " + std::to_string(std::max<long long>(age, 0)) + "s old";
}

// The sparkline in what a header row leaves free after `left`.
std::string trendBeside(const LiveInputs& in, const Rect& rect, const std::string& left,
                        const dash::Glyphs& glyphs) {
    // An empty result makes drawSplitLine print nothing on the right, so a view without trends
    // needs no special case in the header.
    if (in.trends == nullptr) return "";
    // The two cells taken off match the spare cells drawSplitLine wants: a trend that keeps to
    // this width leaves `left` uncut with a gap after it.
    return trendText(*in.trends, in.trendView, rect.width() - text::textCells(left) - 2, glyphs);
}

// Fills up to two rows in one of three forms: no sample yet, compact, or roomy. Names, link and
// version pass through displaySafe before they reach the canvas, because they may hold control
// characters.
void drawHeader(dash::Canvas& canvas, const LiveInputs& in, const ViewState& state, const Rect& rect,
                bool compact, const dash::Glyphs& glyphs) {
    std::string who = compact ? in.host + " " + in.database + " " + in.user
                              : "host " + in.host + "  db " + in.database + "  user " + in.user;
    if (!in.link.empty()) who += (compact ? " (" : "  (") + in.link + ")";
    const monitor::Snapshot* s = in.current;
    // Without a sample there is no server, size or age to show, so this branch must return before
    // `s` is read below. The names come from the inputs and can be shown already.
    if (s == nullptr) {
        drawSplitLine(canvas, rect, 0, text::displaySafe(who), kPlainStyle, "", kPlainStyle, glyphs);
        const std::string waiting = in.error ? "no sample yet" : "waiting for the first sample...";
        drawSplitLine(canvas, rect, 1, waiting, in.error ? kWarnStyle : kDimStyle, "", kPlainStyle, glyphs);
        return;
    }
    const std::string role = s->server.standby ? "standby" : "primary";
    // "15.4 (Debian 15.4-1)": the number is what tells servers apart; the packager's note is cut.
    const std::string version = s->server.version.substr(0, s->server.version.find(' '));
    const std::string server = (compact ? "PG " : "PostgreSQL ") + text::displaySafe(version) + " " + role;
    // Stale figures say how old they are: after a failure, or when sampling falls behind.
    const auto age = in.now - s->takenAt;
    // An interval of 2 s gives a limit of 6 s: a sample exactly 6 s old still counts as fresh, an
    // older one does not. A set error makes the figures stale at once, whatever their age.
    const bool stale = in.error || age > std::chrono::seconds(2 * state.intervalSeconds + 2);
    // The compact form puts the trend beside the names, because the right side of its second row
    // is kept for the age. The roomy form has the server there, so its trend moves down a row and
    // gives way to the age when the figures are stale.
    if (compact) {
        drawSplitLine(canvas, rect, 0, text::displaySafe(who), kPlainStyle,
                      trendBeside(in, rect, text::displaySafe(who), glyphs), kPlainStyle, glyphs);
        drawSplitLine(canvas, rect, 1, server + " up " + uptimeText(s->server.uptimeSeconds), kPlainStyle,
                      stale ? ageText(in) : "", kWarnStyle, glyphs);
        return;
    }
    drawSplitLine(canvas, rect, 0, text::displaySafe(who), kPlainStyle, server, kTitleStyle, glyphs);
    // The size is read less often than the sessions: when it is not from this sample, its age says so.
    const monitor::Snapshot* sized = s->server.databaseBytesSampled ? s : in.sized;
    // `sized` is null when this sample did not read the size and no earlier one did. A dash then
    // stands for unknown, which a 0 would hide.
    std::string size = sized ? monitor::formatBytes(sized->server.databaseBytes) : "-";
    if (sized && sized != s) {
        // The age is measured from this sample, not from now: a size read 40 s ago beside a sample
        // taken 1 s ago is "39s old". Ages under kSizeAgeShownFrom are left unsaid.
        const auto old =
            std::chrono::duration_cast<std::chrono::seconds>(s->takenAt - sized->takenAt).count();
        if (old >= kSizeAgeShownFrom.count()) size += " " + std::to_string(old) + "s old";
    }
    const std::string figures = "up " + uptimeText(s->server.uptimeSeconds) + "  size " + size + "  sample " +
                                clockText(s->takenAt) + " took " + tookText(s->tookFor);
    if (stale)
        drawSplitLine(canvas, rect, 1, figures, kPlainStyle, ageText(in), kWarnStyle, glyphs);
    else
        drawSplitLine(canvas, rect, 1, figures, kPlainStyle, trendBeside(in, rect, figures, glyphs),
                      kPlainStyle, glyphs);
}

// Each tab offers the keys that do something there, as many as fit; with sessions marked, the
// keys that act on them.
std::string hintsFor(const ViewState& state, int width) {
    // Marks change the hints just on the two tabs where they are drawn. Elsewhere the marks stay
    // in the state but the tab's usual hints show.
    if (!state.marks.empty() && (state.tab == LiveTab::Sessions || state.tab == LiveTab::Locks)) {
        const std::string marked = std::to_string(state.marks.size()) + " marked";
        return width >= 60 ? marked + ": c cancel  K terminate  Space mark  u unmark all"
                           : marked + "  u unmark";
    }
    if (width < 60) return "? keys  q quit";
    if (state.tab != LiveTab::Sessions) return "1 sessions  r sample now  p pause  ? keys  q quit";
    // The longer text is 71 cells, so 72 columns hold it with one to spare. Below that "p pause"
    // is the hint given up.
    return width >= 72 ? "Enter query  Space mark  c cancel  K terminate  p pause  ? keys  q quit"
                       : "Enter query  Space mark  c cancel  K terminate  ? keys  q quit";
}

// One row, four possible contents, and the first that applies wins: the filter being typed, an
// error, the last action's message, the key hints. The order matters, as an error would otherwise
// cover the text the user is typing.
void drawStatus(dash::Canvas& canvas, const LiveInputs& in, const ViewState& state, const Rect& row,
                const dash::Glyphs& glyphs) {
    if (row.empty()) return;
    if (state.modal.kind == ModalKind::Filter) {
        dash::drawStatusLine(canvas, row, "filter: " + text::displaySafe(state.order.filter) + "_",
                             "Enter keep  Esc clear", kOkLine, glyphs);
        return;
    }
    if (in.error) {
        // The right side tells what happens next: a sample under way, a countdown, or "paused"
        // when neither a sample runs nor one is due.
        std::string retry = in.sampling ? "retrying..." : "";
        if (!in.sampling && in.nextSampleIn)
            retry = "retry in " + std::to_string(in.nextSampleIn->count()) + "s";
        // A long wait says how to cut it short.
        if (!in.sampling && in.nextSampleIn && in.backingOff) retry += ", r now";
        if (!in.sampling && !in.nextSampleIn) retry = "paused";
        const std::string label = "server: ";
        // The error gets what the label, the countdown and a blank leave. On 80 columns with
        // "retry in 1s" that is 80 - 11 - 1 - 8 = 60 cells, and errorText shortens the message to
        // them.
        const int room = row.width() - text::textCells(retry) - 1 - text::textCells(label);
        dash::drawStatusLine(canvas, row, label + errorText(*in.error, room, glyphs.ellipsis), retry,
                             kErrorLine, glyphs);
        return;
    }
    if (!state.status.empty()) {
        dash::drawStatusLine(canvas, row, text::displaySafe(state.status), "? keys",
                             state.statusIsError ? kErrorLine : kOkLine, glyphs);
        return;
    }
    const std::string hints = hintsFor(state, row.width());
    dash::drawStatusLine(canvas, row, hints, "", kHintLine, glyphs);
}

// A session's box: its fields, its locks once they came, then its text.
std::string boxText(const Modal& m) {
    // A box without details, such as that of a statement, is its text alone, with no lock lines
    // and no "query:" heading.
    if (m.details.empty()) return m.text;
    std::string out = m.details + "\n";
    // `locks` has three states: an empty string means the session holds none, a filled one is
    // listed, and an unset one shows "asking..." while the fetch runs. Unset with no fetch under
    // way adds no line. A filled list brings its own final newline, which the blank line before
    // "query:" relies on.
    if (m.locks)
        out += m.locks->empty() ? "locks: none\n" : "locks:\n" + *m.locks;
    else if (m.fetching)
        out += "locks: asking...\n";
    return out + "\nquery:\n" + m.text;
}

// Draws the open box over what is already on the canvas. `shown` is written for the help and query
// boxes; for the other kinds the caller's value stays as it was.
void drawModal(dash::Canvas& canvas, const ViewState& state, const dash::Glyphs& glyphs, ModalShown* shown) {
    const Rect screen = canvas.bounds();
    const Modal& m = state.modal;
    const std::string who = "pid " + std::to_string(m.pid) + " (user " + text::displaySafe(m.user) + ")";
    switch (m.kind) {
        case ModalKind::None:
        case ModalKind::Filter:
            return;  // typed on the status line
        case ModalKind::Help:
        case ModalKind::QueryText: {
            // The viewer works on a local copy of the scroll position, so drawing leaves the state
            // untouched. What was measured goes back through `shown` instead.
            dash::TextView view{state.modalTop};
            const bool help = m.kind == ModalKind::Help;
            // Pid 0 marks a statement's box, which belongs to no session. Otherwise the title
            // grows by what is still pending and by the server's cut, as in "query of pid 4242
            // (user app), fetching the whole text...".
            const std::string title = help         ? "keys"
                                      : m.pid == 0 ? "statement"
                                                   : "query of " + who +
                                                         (!m.fetching   ? ""
                                                          : m.shortened ? ", fetching the whole text..."
                                                                        : ", asking for its locks...") +
                                                         (m.cut ? ", cut by the server" : "");
            const auto drawn = dash::drawTextViewer(canvas, screen, title, help ? helpText() : boxText(m),
                                                    view, glyphs, kModalStyle);
            if (shown) *shown = ModalShown{drawn.lines, drawn.visible};
            return;
        }
        // Marked sessions take precedence: with any marked, the question is about all of them and
        // `who`, the single session, goes unused. Terminating follows the same rule.
        case ModalKind::ConfirmCancel:
            dash::drawQuestion(canvas, screen, "cancel",
                               m.marked.empty() ? "Cancel the query of " + who + "?"
                                                : marksQuestion(true, m.marked, m.leftOut),
                               glyphs, kModalStyle);
            return;
        case ModalKind::ConfirmTerminate:
            dash::drawQuestion(canvas, screen, "terminate",
                               m.marked.empty() ? "Terminate the backend " + who + "?"
                                                : marksQuestion(false, m.marked, m.leftOut),
                               glyphs, kModalStyle);
            return;
    }
}

// Rates need two samples that both hold statements; with either one absent the list is empty.
// drawActivityTab and tabRowsOf both call this, so the row the user selects and the row the keys
// act on come from the same list.
std::vector<monitor::StatementRate> statementRatesOf(const LiveInputs& in) {
    if (in.tabs == nullptr || in.tabsBefore == nullptr || !in.tabs->statements || !in.tabsBefore->statements)
        return {};
    return monitor::statementRates(*in.tabsBefore->statements, *in.tabs->statements);
}

// Returns the area left for content: inside the frame on a roomy screen, the whole body otherwise.
// Without a frame the title is not drawn, as no row is set aside for it.
Rect framedBody(dash::Canvas& canvas, const SessionsLayout& layout, const std::string& title,
                const dash::Glyphs& glyphs) {
    if (layout.roomy) return dash::drawBox(canvas, layout.body, glyphs, title, kBorderStyle, kTitleStyle);
    return layout.body;
}

void drawLocksTab(dash::Canvas& canvas, const LiveInputs& in, const ViewState& state,
                  const SessionsLayout& layout, const dash::Glyphs& glyphs) {
    // Points into the optional held by in.tabs, so it is valid as long as the inputs are. Null
    // means the locks were not read, and the tree is then built from the sessions alone.
    const auto* locks = in.tabs && in.tabs->locks ? &*in.tabs->locks : nullptr;
    // A replayed sample taken while another tab showed still has its sessions' blockers, the
    // tree's whole shape; only what each waits for was not read.
    const Rect rect =
        framedBody(canvas, layout,
                   in.replay && locks == nullptr
                       ? "Lock tree  from the blockers; the locks were not recorded at this time"
                       : "Lock tree  head blockers first, * waits on several",
                   glyphs);
    // The frame and title are already drawn by now, so the tab keeps its shape while the first
    // sample is awaited.
    if (in.current == nullptr) return;
    dash::TableView view{state.lockSelected, state.lockTop, true};
    drawLockTree(canvas, rect, lockTreeLines(*in.current, locks), view, glyphs, state.marks);
}

void drawActivityTab(dash::Canvas& canvas, const LiveInputs& in, const ViewState& state,
                     const SessionsLayout& layout, const dash::Glyphs& glyphs) {
    ActivityFigures figures;
    // `figures` keeps a pointer to this list, so it has to live until drawActivity returns.
    const auto rates = statementRatesOf(in);
    // The pointer is set whenever both samples hold statements, even if no rates came out. That
    // keeps "measured, nothing to show" apart from "not measured yet", which stays null.
    if (in.tabs && in.tabs->statements && in.tabsBefore && in.tabsBefore->statements)
        figures.statements = &rates;
    figures.statementsNote = in.tabs && !in.tabs->statementsNote.empty()
                                 ? in.tabs->statementsNote
                                 : "measuring over the next interval...";
    // A note explaining why statements are absent counts as read too. Otherwise a replay would
    // replace that reason with the words for figures that were not recorded.
    const bool read =
        in.tabs && (in.tabs->statements || in.tabs->progress || !in.tabs->statementsNote.empty());
    if (in.replay && !read) figures.statementsNote = figures.progressNote = kNotRecorded;
    if (in.tabs && in.tabs->progress) figures.progress = &*in.tabs->progress;
    if (in.tabsBefore && in.tabsBefore->progress) figures.progressBefore = &*in.tabsBefore->progress;
    // The wait shares come from in.waits, not from the tab's samples, so they can show while the
    // statements are still being measured.
    if (in.waits) {
        figures.waits = in.waits->shares();
        figures.waitSpanSeconds = in.waits->spanSeconds();
    }
    dash::TableView view{state.statementSelected, state.statementTop, true};
    drawActivity(canvas, layout.body, layout.roomy, figures, view, glyphs);
}

void drawReplicationTab(dash::Canvas& canvas, const LiveInputs& in, const SessionsLayout& layout,
                        const dash::Glyphs& glyphs) {
    const auto* sample = in.tabs && in.tabs->replication ? &*in.tabs->replication : nullptr;
    // The live view leaves out the last argument and gets drawReplication's default; a replay
    // passes its own words for a sample that is absent.
    if (in.replay)
        drawReplication(canvas, layout.body, layout.roomy, sample, glyphs, kNotRecorded);
    else
        drawReplication(canvas, layout.body, layout.roomy, sample, glyphs);
}

// The disk tab, with the transaction-ID ages under it once they have been read; a replayed
// sample taken while the tab did not show says it has none.
void drawDiskWithAges(dash::Canvas& canvas, const LiveInputs& in, const SessionsLayout& layout,
                      const dash::Glyphs& glyphs) {
    const monitor::WraparoundSample* ages = in.tabs && in.tabs->wraparound ? &*in.tabs->wraparound : nullptr;
    // Short screens show the ages as a column of the databases only.
    if (in.disk == nullptr || (ages == nullptr && in.replay == nullptr) || layout.body.height() < 30) {
        drawDiskTab(canvas, in, layout, glyphs);
        return;
    }
    // The sizes stay the tab's main content: the ages get a fifth of it, the oldest first.
    const int frame = layout.roomy ? 2 : 1;
    const int listed = ages ? static_cast<int>(ages->databases.size() + ages->tables.size()) : 0;
    // A body 60 rows high with a frame offers 60 / 5 - 2 = 10 lines; seven entries cap that at 8.
    // Without ages the cap is 1, room for the one note. The upper bound is at least 1, as
    // std::clamp requires.
    const int lines = std::clamp(layout.body.height() / 5 - frame, 1, listed + 1);
    SessionsLayout upper = layout;
    // The list and its frame come off the bottom of the sizes, and `lower` starts where `upper`
    // ends, so the two parts neither overlap nor leave a gap.
    upper.body.y1 -= lines + frame;
    drawDiskTab(canvas, in, upper, glyphs);
    const Rect lower{layout.body.x0, upper.body.y1, layout.body.x1, layout.body.y1};
    const std::string title = ages ? wraparoundTitle(*ages) : "Transaction-ID age";
    Rect inside = lower;
    if (layout.roomy) {
        inside = dash::drawBox(canvas, lower, glyphs, title, kBorderStyle, kTitleStyle);
    } else {
        canvas.text(lower.x0, lower.y0, text::fitCells(title, lower.width(), glyphs.ellipsis), kTitleStyle);
        // The title uses the one row that `frame` counts on an unframed screen. The limit keeps
        // the rectangle from turning inside out when there is no row below it.
        inside.y0 = std::min(lower.y0 + 1, lower.y1);
    }
    if (ages)
        drawWraparound(canvas, inside, *ages, glyphs);
    else if (!inside.empty())
        canvas.text(inside.x0, inside.y0, text::fitCells(kNotRecorded, inside.width(), glyphs.ellipsis),
                    kDimStyle);
}

}  // namespace

// Rebuilds the rows from the same functions the drawing uses, lockTreeLines and statementRatesOf,
// so a selected index means the same line to the keys as on the screen. A change of order or
// filter in one place must reach both.
TabRows tabRowsOf(const LiveInputs& in) {
    TabRows rows;
    if (in.current) {
        const auto* locks = in.tabs && in.tabs->locks ? &*in.tabs->locks : nullptr;
        // A tree line may have no backend, and its user is then empty; the pid is still there.
        for (const auto& line : lockTreeLines(*in.current, locks))
            rows.lockTree.push_back(
                {line.row.pid, line.backend ? line.backend->user : std::string(), line.backend});
    }
    for (const auto& r : statementRatesOf(in)) rows.statements.push_back(r.now.query);
    return rows;
}

// The subtraction is the header row plus two frame rows, or the header row alone. At 40x12 the
// table is 5 rows high and unframed, which gives 4. The result is at least 1, so a page key still
// moves on a tiny screen.
std::size_t queryRows(int width, int height) {
    const Rect table = sessionsLayout(width, height).queries;
    // The header row, and the frame when there is one.
    const int rows = table.height() - (sessionsLayout(width, height).roomy ? 3 : 1);
    return static_cast<std::size_t>(std::max(rows, 1));
}

dash::Canvas drawLive(const LiveInputs& in, const ViewState& state, int width, int height,
                      const dash::Glyphs& glyphs, ModalShown* shown) {
    // Negative sizes become an empty canvas, and the return below keeps the layout from being
    // asked for a screen without cells.
    dash::Canvas canvas(std::max(width, 0), std::max(height, 0));
    if (width <= 0 || height <= 0) return canvas;
    const SessionsLayout layout = sessionsLayout(width, height);
    drawTabs(canvas, state, in.serversTab, layout.tabs, glyphs, in);
    Rect header = layout.header;
    if (layout.roomy)
        header = dash::drawBox(canvas, layout.header, glyphs, "identification", kBorderStyle, kTitleStyle);
    drawHeader(canvas, in, state, header, !layout.roomy, glyphs);
    // The trend chart takes the place of the active tab's body, while the tab bar and the header
    // stay. The tab in the state is kept, so closing the chart brings it back.
    if (in.trends && in.trendView.chart) {
        drawTrendChart(canvas, layout.body, *in.trends, in.trendView, glyphs);
    } else {
        switch (state.tab) {
            case LiveTab::Sessions:
                drawSessionsTab(canvas, in, state, layout, glyphs);
                break;
            case LiveTab::Disk:
                drawDiskWithAges(canvas, in, layout, glyphs);
                break;
            case LiveTab::Locks:
                drawLocksTab(canvas, in, state, layout, glyphs);
                break;
            case LiveTab::Activity:
                drawActivityTab(canvas, in, state, layout, glyphs);
                break;
            case LiveTab::Replication:
                drawReplicationTab(canvas, in, layout, glyphs);
                break;
        }
    }
    // A replay gives the status row to its timeline, so what drawStatus shows (filter text,
    // errors, hints) does not appear there.
    if (in.replay)
        drawTimeline(canvas, layout.status, *in.replay, glyphs);
    else
        drawStatus(canvas, in, state, layout.status, glyphs);
    // The box goes on last, because drawing order alone decides what covers what on the canvas.
    drawModal(canvas, state, glyphs, shown);
    return canvas;
}

// These 26 lines are more than a 24-row screen holds, so the order matters: keys near the end need
// scrolling. The test of the help expects "Ctrl-Z", the 18th line, to show at 80x24 without it.
std::string helpText() {
    return "q, Ctrl-C        leave\n"
           "Esc              close a box, answer no\n"
           "Tab, Shift-Tab   next / previous tab\n"
           "1, 2             sessions / disk tab\n"
           "3, 4, 5          locks / activity / replication tab\n"
           "Up, Down         move the selection, or scroll a box\n"
           "PgUp, PgDn       a page up / down\n"
           "Home, End        first / last line\n"
           "Enter            the selected query or statement in full\n"
           "c                cancel the selected query (asks y/n; sessions, locks)\n"
           "K                terminate the selected backend (asks y/n; sessions, locks)\n"
           "o, O             sort the sessions by the next key / the other way\n"
           "/                filter the sessions by a text (Esc clears)\n"
           "m                only sessions running longer than 1s, 10s, 1m, 10m\n"
           "Space, u         mark a session for c and K at once / unmark all\n"
           "p, r             pause / resume sampling; sample now\n"
           "+ / -            refresh less / more often (1-60 s)\n"
           "Ctrl-Z           suspend (fg to come back)\n"
           "?                this help (Esc to close)\n"
           "a                hide / show processes other than client sessions\n"
           "t                the next figure of the header's trend\n"
           "b, x             blocks or braille; the trend's smallest and largest\n"
           "w                the trend over the hour as a chart, or back\n"
           "R                record every sample from now on, or stop recording\n"
           "In a replay: Left, Right a sample; [ ] a minute; { } ten minutes;\n"
           "  g a time (HH:MM[:SS]); Space plays at 1x, 10x, 60x, then pauses";
}

}  // namespace quillmoor::live::screen
