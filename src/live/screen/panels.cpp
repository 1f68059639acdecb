// The live view's screen as a pure function of its samples, its state and the terminal's size:
// the frame around both tabs (tab bar, header, status line, boxes over it) and the rates.
#include "live/screen/panels.hpp"

#include <algorithm>

#include "live/screen/disk_tab.hpp"
#include "live/screen/format.hpp"
#include "live/screen/layout.hpp"
#include "live/screen/sessions_tab.hpp"
#include "live/screen/styles.hpp"
#include "live/screen/tab_bar.hpp"
#include "monitor/format.hpp"
#include "platform/dash/frame.hpp"
#include "platform/dash/modal.hpp"
#include "platform/dash/theme.hpp"
#include "platform/text/display.hpp"

namespace quillmoor::live::screen {

namespace dash = platform::dash;
namespace text = platform::text;

namespace {

void drawTabs(dash::Canvas& canvas, const ViewState& state, const Rect& row, const dash::Glyphs& glyphs) {
    dash::TabBar tabs = dashboardTabs(dash::defaultTheme());
    tabs.block.rect = row;
    tabs.block.border = false;
    tabs.setActive(static_cast<std::size_t>(state.tab));
    dash::drawTabBar(canvas, tabs, glyphs);
    const std::string right =
        state.paused ? "PAUSED " : "refresh " + std::to_string(state.intervalSeconds) + "s ";
    const int cells = text::textCells(right);
    canvas.text(row.x1 - cells, row.y0, right, state.paused ? kWarnStyle : kDimStyle);
}

// Left text, and right text kept whole against the right edge when both fit.
void drawSplitLine(dash::Canvas& canvas, const Rect& rect, int row, const std::string& left,
                   dash::Style leftStyle, const std::string& right, dash::Style rightStyle,
                   const dash::Glyphs& glyphs) {
    if (row >= rect.height()) return;
    const int y = rect.y0 + row;
    const int rightCells = text::textCells(right);
    const bool rightFits = rightCells + 2 <= rect.width();
    const int leftRoom = rightFits ? rect.width() - rightCells - 1 : rect.width();
    canvas.text(rect.x0, y, text::fitCells(left, leftRoom, glyphs.ellipsis), leftStyle);
    if (rightFits) canvas.text(rect.x1 - rightCells, y, right, rightStyle);
}

std::string ageText(const LiveInputs& in) {
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(in.now - in.current->takenAt).count();
    return "data " + std::to_string(std::max<long long>(age, 0)) + "s old";
}

void drawHeader(dash::Canvas& canvas, const LiveInputs& in, const ViewState& state, const Rect& rect,
                bool compact, const dash::Glyphs& glyphs) {
    const std::string who = compact ? in.host + " " + in.database + " " + in.user
                                    : "host " + in.host + "  db " + in.database + "  user " + in.user;
    const monitor::Snapshot* s = in.current;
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
    const bool stale = in.error || age > std::chrono::seconds(2 * state.intervalSeconds + 2);
    if (compact) {
        drawSplitLine(canvas, rect, 0, text::displaySafe(who), kPlainStyle, "", kPlainStyle, glyphs);
        drawSplitLine(canvas, rect, 1, server + " up " + uptimeText(s->server.uptimeSeconds), kPlainStyle,
                      stale ? ageText(in) : "", kWarnStyle, glyphs);
        return;
    }
    drawSplitLine(canvas, rect, 0, text::displaySafe(who), kPlainStyle, server, kTitleStyle, glyphs);
    // The size comes with the disk figures, which are not read with every sample.
    const monitor::Snapshot* sized = s->server.databaseBytesSampled ? s : in.disk;
    const std::string size = sized ? monitor::formatBytes(sized->server.databaseBytes) : "-";
    const std::string figures = "up " + uptimeText(s->server.uptimeSeconds) + "  size " + size + "  sample " +
                                clockText(s->takenAt) + " took " + tookText(s->tookFor);
    drawSplitLine(canvas, rect, 1, figures, kPlainStyle, stale ? ageText(in) : "", kWarnStyle, glyphs);
}

void drawStatus(dash::Canvas& canvas, const LiveInputs& in, const ViewState& state, const Rect& row,
                const dash::Glyphs& glyphs) {
    if (row.empty()) return;
    if (in.error) {
        std::string retry = in.sampling ? "retrying..." : "";
        if (!in.sampling && in.nextSampleIn)
            retry = "retry in " + std::to_string(in.nextSampleIn->count()) + "s";
        // A long wait says how to cut it short.
        if (!in.sampling && in.nextSampleIn && in.backingOff) retry += ", r now";
        if (!in.sampling && !in.nextSampleIn) retry = "paused";
        dash::drawStatusLine(canvas, row, "server: " + text::displaySafe(*in.error), retry, kErrorLine,
                             glyphs);
        return;
    }
    if (!state.status.empty()) {
        dash::drawStatusLine(canvas, row, text::displaySafe(state.status), "? keys",
                             state.statusIsError ? kErrorLine : kOkLine, glyphs);
        return;
    }
    const std::string hints = row.width() >= 60
                                  ? "Enter query  c cancel  K terminate  Space pause  ? keys  q quit"
                                  : "? keys  q quit";
    dash::drawStatusLine(canvas, row, hints, "", kHintLine, glyphs);
}

void drawModal(dash::Canvas& canvas, const ViewState& state, const dash::Glyphs& glyphs, ModalShown* shown) {
    const Rect screen = canvas.bounds();
    const Modal& m = state.modal;
    const std::string who = "pid " + std::to_string(m.pid) + " (user " + text::displaySafe(m.user) + ")";
    switch (m.kind) {
        case ModalKind::None:
            return;
        case ModalKind::Help:
        case ModalKind::QueryText: {
            dash::TextView view{state.modalTop};
            const bool help = m.kind == ModalKind::Help;
            const std::string title =
                help ? "keys" : "query of " + who + (m.cut ? ", cut by the server" : "");
            const auto drawn = dash::drawTextViewer(canvas, screen, title, help ? helpText() : m.text, view,
                                                    glyphs, kModalStyle);
            if (shown) *shown = ModalShown{drawn.lines, drawn.visible};
            return;
        }
        case ModalKind::ConfirmCancel:
            dash::drawQuestion(canvas, screen, "cancel", "Cancel the query of " + who + "?", glyphs,
                               kModalStyle);
            return;
        case ModalKind::ConfirmTerminate:
            dash::drawQuestion(canvas, screen, "terminate", "Terminate the backend " + who + "?", glyphs,
                               kModalStyle);
            return;
    }
}

}  // namespace

std::size_t queryRows(int width, int height) {
    const Rect table = sessionsLayout(width, height).queries;
    // The header row, and the frame when there is one.
    const int rows = table.height() - (sessionsLayout(width, height).roomy ? 3 : 1);
    return static_cast<std::size_t>(std::max(rows, 1));
}

dash::Canvas drawLive(const LiveInputs& in, const ViewState& state, int width, int height,
                      const dash::Glyphs& glyphs, ModalShown* shown) {
    dash::Canvas canvas(std::max(width, 0), std::max(height, 0));
    if (width <= 0 || height <= 0) return canvas;
    const SessionsLayout layout = sessionsLayout(width, height);
    drawTabs(canvas, state, layout.tabs, glyphs);
    Rect header = layout.header;
    if (layout.roomy)
        header = dash::drawBox(canvas, layout.header, glyphs, "identification", kBorderStyle, kTitleStyle);
    drawHeader(canvas, in, state, header, !layout.roomy, glyphs);
    if (state.tab == LiveTab::Sessions)
        drawSessionsTab(canvas, in, state, layout, glyphs);
    else
        drawDiskTab(canvas, in, layout, glyphs);
    drawStatus(canvas, in, state, layout.status, glyphs);
    drawModal(canvas, state, glyphs, shown);
    return canvas;
}

std::string helpText() {
    return "q, Ctrl-C        leave\n"
           "Esc              close a box, answer no\n"
           "Tab, Shift-Tab   next / previous tab\n"
           "1, 2             sessions / disk tab\n"
           "Up, Down         move the selection, or scroll a box\n"
           "PgUp, PgDn       a page up / down\n"
           "Home, End        first / last session\n"
           "Enter            the selected query in full\n"
           "c                cancel the selected query (asks y/n)\n"
           "K                terminate the selected backend (asks y/n)\n"
           "Space            pause / resume sampling\n"
           "+ / -            refresh less / more often (1-60 s)\n"
           "r                sample now\n"
           "Ctrl-Z           suspend (fg to come back)\n"
           "?                this help (Esc to close)";
}

}  // namespace quillmoor::live::screen
