// The live view's state between frames: tab, selection, pause, interval, modal and status line.
#include "live/screen/state.hpp"

#include <algorithm>
#include <ctime>
#include <optional>
#include <utility>

#include "live/screen/session_text.hpp"
#include "monitor/format.hpp"
#include "monitor/snapshot.hpp"
#include "platform/text/display.hpp"

namespace quillmoor::live::screen {

namespace {

// Further than any list is long: Home and End.
constexpr long kFar = 1L << 40;

// No sample yet counts the same as a sample without backends.
std::size_t backendCount(const monitor::Snapshot* current) { return current ? current->backends.size() : 0; }

// The index must be within the sample. The pid is kept beside it because followSnapshot finds the
// session again by pid when rows move.
void select(ViewState& state, const monitor::Snapshot& current, std::size_t index) {
    state.selected = index;
    state.selectedPid = current.backends[index].pid;
}

// Moves a selection among `count` lines, keeping it on a page of `pageRows` from `top`.
void moveWithin(std::size_t& selected, std::size_t& top, std::size_t count, long delta,
                std::size_t pageRows) {
    // With nothing to select the old position stays as it is; the readers of these indexes check
    // for an empty list and clamp for themselves.
    if (count == 0) return;
    const long last = static_cast<long>(count) - 1;
    // The list may have shrunk since the last key, so the old position is clamped before the step
    // is added. With 5 lines left and 9 still selected, Up goes from 4 to 3 instead of spending
    // the key on catching up.
    selected = static_cast<std::size_t>(
        std::clamp(static_cast<long>(std::min(selected, count - 1)) + delta, 0L, last));
    const std::size_t rows = std::max<std::size_t>(pageRows, 1);
    if (selected < top) top = selected;
    if (selected >= top + rows) top = selected + 1 - rows;
}

// Moves whichever selection the open tab has. The locks and activity tabs keep a bare index, the
// sessions tab an index and a pid; on the other tabs the key does nothing.
void move(ViewState& state, const monitor::Snapshot* current, long delta, std::size_t pageRows,
          const TabRows& tabRows) {
    if (state.tab == LiveTab::Locks)
        return moveWithin(state.lockSelected, state.lockTop, tabRows.lockTree.size(), delta, pageRows);
    if (state.tab == LiveTab::Activity)
        return moveWithin(state.statementSelected, state.statementTop, tabRows.statements.size(), delta,
                          pageRows);
    const std::size_t count = backendCount(current);
    if (count == 0 || state.tab != LiveTab::Sessions) return;
    const long last = static_cast<long>(count) - 1;
    const long target = std::clamp(static_cast<long>(std::min(state.selected, count - 1)) + delta, 0L, last);
    // Set through select so that the pid changes with the index; otherwise the next sample would
    // pull the selection back to the old session.
    select(state, *current, static_cast<std::size_t>(target));
    keepSelectionVisible(state, count, pageRows);
}

// The backend a question or the query box is about, when the sessions tab shows one.
const monitor::Backend* selectedBackend(const ViewState& state, const monitor::Snapshot* current) {
    // A non-zero count also proves that the sample is there, so it can be dereferenced below.
    if (state.tab != LiveTab::Sessions || backendCount(current) == 0) return nullptr;
    // Clamped because the selection may date from a longer list. The pointer goes into the sample
    // and is good only as long as that is.
    return &current->backends[std::min(state.selected, current->backends.size() - 1)];
}

// The sampled backend with this pid, for the start time and user a request must match.
const monitor::Backend* backendWithPid(const monitor::Snapshot* current, std::int64_t pid) {
    if (current == nullptr) return nullptr;
    for (const auto& b : current->backends)
        if (b.pid == pid) return &b;
    return nullptr;
}

// The session a question or a mark is about on the tabs that select sessions. The lock tree is
// drawn from the whole sample, so its line's row is found there even when a filter hides the
// session from the list.
std::optional<LockTreeSession> selectedSession(const ViewState& state, const monitor::Snapshot* current,
                                               const TabRows& tabRows) {
    if (state.tab == LiveTab::Locks) {
        // Nothing is selected in an empty tree, and the size less one below would wrap around.
        if (tabRows.lockTree.empty()) return std::nullopt;
        LockTreeSession line = tabRows.lockTree[std::min(state.lockSelected, tabRows.lockTree.size() - 1)];
        // May still be null afterwards, when the sample has no row for the pid. Callers must then
        // do with the line's pid and user.
        if (line.backend == nullptr) line.backend = backendWithPid(current, line.pid);
        return line;
    }
    // On the tabs without sessions selectedBackend gives null, so the result is empty there.
    if (const auto* b = selectedBackend(state, current)) return LockTreeSession{b->pid, b->user, b};
    return std::nullopt;
}

// The tabs where marks may be set and acted on. Marks outlive a change of tab, so the callers
// check this before using them.
bool selectsSessions(LiveTab tab) { return tab == LiveTab::Sessions || tab == LiveTab::Locks; }

std::string markedCount(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " marked session" : " marked sessions");
}

// c or K with sessions marked: one question about all of them (a cancel leaves out those with
// no query), or the question about the one session when only one is marked.
void askAboutMarks(ViewState& state, bool cancel) {
    std::vector<Mark> targets;
    std::size_t leftOut = 0;
    for (const Mark& m : state.marks) {
        if (cancel && m.idle)
            ++leftOut;
        else
            targets.push_back(m);
    }
    // Reached only for a cancel where each mark is idle, as terminating leaves none out. No
    // question opens; the status line points to K instead.
    if (targets.empty()) {
        setStatus(state,
                  state.marks.size() == 1
                      ? "pid " + std::to_string(state.marks[0].pid) +
                            " has no running query; terminating it (K) releases its locks"
                      : "the " + markedCount(state.marks.size()) +
                            " have no running query; terminating them (K) releases their locks",
                  false);
        return;
    }
    const auto kind = cancel ? ModalKind::ConfirmCancel : ModalKind::ConfirmTerminate;
    // The number of marks decides, not the number of targets. With two marks of which one is idle,
    // a cancel has one target but still asks the question for several, which carries the one left
    // out in its count.
    if (state.marks.size() == 1) {
        const Mark& m = targets[0];
        state.modal = Modal{kind, m.pid, m.user, "", false, m.startedMicros, m.userId, false};
        return;
    }
    // Starting from a fresh box clears what the last one held. A filled marked list is also what
    // tells Yes and No that the question is about several sessions.
    state.modal = Modal{kind};
    state.modal.marked = std::move(targets);
    state.modal.leftOut = leftOut;
}

// The start time and user id go along because the system may give a pid to another process once
// the session has ended. They are taken from the box, so the request is about the session the user
// was shown even if a newer sample has come in since.
BackendRequest requestAbout(BackendRequestKind kind, const Modal& m) {
    return BackendRequest{kind, m.pid, m.user, m.startedMicros, m.userId};
}

// The boxes that hold text to scroll. While one is open the movement keys act on it and not on the
// list behind.
bool reading(const ViewState& state) {
    return state.modal.kind == ModalKind::Help || state.modal.kind == ModalKind::QueryText;
}

// Scrolls the text of the open box within what was drawn of it last.
void scrollText(ViewState& state, long delta) {
    // The furthest top that still fills the box: 50 lines with 20 visible give 30, and a text that
    // fits gives 0. The test comes first because the unsigned difference would wrap around.
    const long last =
        state.modalLines > state.modalVisible ? static_cast<long>(state.modalLines - state.modalVisible) : 0;
    // The box may have grown since the last scroll. With 35 of 50 lines now visible a top of 30
    // first drops to 15, so that Up shows its effect at once.
    const long top = std::min(static_cast<long>(state.modalTop), last) + delta;
    state.modalTop = static_cast<std::size_t>(std::clamp(top, 0L, last));
}

// For boxes that must start at their first line: the scroll position is kept outside the box and
// would otherwise carry over from the last one read.
void open(ViewState& state, Modal modal) {
    state.modal = std::move(modal);
    state.modalTop = 0;
}

bool switchTo(ViewState& state, LiveTab tab) {
    // Asking for the tab already open reports no change, so tabChanged is set only for a real
    // switch.
    if (state.tab == tab) return false;
    state.tab = tab;
    return true;
}

}  // namespace

// What a sample must hold beyond the default for the tab to be drawn. The sessions tab adds
// nothing. A new tab needs a case here, or it gets the default alone.
monitor::Wanted wantedFor(LiveTab tab) {
    monitor::Wanted wanted;
    switch (tab) {
        case LiveTab::Sessions:
            break;
        case LiveTab::Disk:
            wanted.disk = true;
            wanted.wraparound = true;
            break;
        case LiveTab::Locks:
            wanted.locks = true;
            break;
        case LiveTab::Activity:
            wanted.activity = true;
            break;
        case LiveTab::Replication:
            wanted.replication = true;
            break;
    }
    return wanted;
}

void setStatus(ViewState& state, std::string text, bool error) {
    state.status = std::move(text);
    state.statusIsError = error;
    // Counts each message, even one with the same words as before, so that ageStatus can tell a
    // repeated one from the old and give it its full time.
    ++state.statusSerial;
}

// Clears the status line once its time is up. It has to be called repeatedly: the first call after
// a new message only starts the clock, and later ones compare with it.
void ageStatus(ViewState& state, std::chrono::steady_clock::time_point now) {
    if (state.status.empty()) return;
    // setStatus knows no time, so a message's life starts here, at the first call that finds a new
    // serial.
    if (state.statusSeen != state.statusSerial) {
        state.statusSeen = state.statusSerial;
        state.statusSince = now;
        return;
    }
    if (now - state.statusSince >= (state.statusIsError ? kErrorStatusLifetime : kStatusLifetime))
        state.status.clear();
}

void takeQueryText(ViewState& state, const BackendRequest& request, const std::optional<std::string>& text,
                   const std::optional<std::string>& locks) {
    Modal& m = state.modal;
    // The answer may come after the box was closed or opened on another session. It is taken only
    // by a box still waiting for the same pid and start time; anything else is dropped silently.
    if (m.kind != ModalKind::QueryText || !m.fetching || m.pid != request.pid ||
        m.startedMicros != request.startedMicros)
        return;
    // Cleared whether or not a text came, so the box stops waiting and a second answer to the same
    // request is ignored.
    m.fetching = false;
    // Locks are taken only together with a text. When the session has gone, the box keeps the text
    // from the sample it was opened with.
    if (text) m.locks = locks;
    if (text)
        m.text = *text;
    else
        setStatus(
            state,
            "pid " + std::to_string(m.pid) + ": the session has gone; the box shows the start of its text",
            false);
}

// Builds the lines shown with a session's query. Everything comes from one sample, so the two
// blocking lists agree with each other.
std::string sessionDetails(const monitor::Backend& b, const monitor::Snapshot& current) {
    namespace text = platform::text;
    const auto safe = [](const std::string& s) {
        return s.empty() ? std::string("-") : text::displaySafe(s);
    };
    const auto pids = [](const std::vector<std::int64_t>& list) {
        std::string out;
        for (auto pid : list) out += (out.empty() ? "" : ", ") + std::to_string(pid);
        return out.empty() ? std::string("none") : out;
    };
    // Each backend lists only those it waits on. Whom this one holds up is found by looking for
    // its pid in the lists of all the others.
    std::vector<std::int64_t> blocks;
    for (const auto& other : current.backends)
        if (std::find(other.blockedBy.begin(), other.blockedBy.end(), b.pid) != other.blockedBy.end())
            blocks.push_back(other.pid);
    std::string started = "hidden";
    if (b.startedMicros) {
        // Whole seconds are enough for the display, so the microseconds are cut off by the integer
        // division.
        const std::time_t at = static_cast<std::time_t>(*b.startedMicros / 1'000'000);
        std::tm local{};
        // Gives the time in the zone of the machine this runs on, not the server's. The formatted
        // text has 19 characters for a four-digit year, well within the buffer.
        localtime_r(&at, &local);
        char buffer[32];
        std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
        started = buffer;
    }
    // Unlike the table's wait column, this names the wait of an idle session too.
    const std::string wait = b.waitEventType.empty() ? "-" : safe(b.waitEventType + ":" + b.waitEvent);
    // Already made safe by clientText, so below it only needs a dash when empty.
    const std::string client = clientText(b);
    const std::string leader = b.leaderPid ? " of " + std::to_string(*b.leaderPid) : "";
    return "pid " + std::to_string(b.pid) + "  " + backendTypeText(b) + leader + "\nuser " + safe(b.user) +
           "  database " + safe(b.database) + "\napplication " + safe(b.application) + "  client " +
           (client.empty() ? std::string("-") : client) + "\nbackend started " + started + "\nstate " +
           safe(b.state) +
           (b.durationSeconds ? " for " + monitor::formatDuration(*b.durationSeconds) : std::string()) +
           "  wait " + wait + "\nwaits on " + pids(b.blockedBy) + "\nholds up " + pids(blocks);
}

// Brings the selection and the top of the table back into range after either the list or the page
// has changed. It leaves selectedPid alone, so callers set that themselves.
void keepSelectionVisible(ViewState& state, std::size_t count, std::size_t pageRows) {
    if (count == 0) {
        state.selected = 0;
        state.tableTop = 0;
        return;
    }
    // This comes before the scrolling, which has to follow a row that exists.
    if (state.selected >= count) state.selected = count - 1;
    const std::size_t rows = std::max<std::size_t>(pageRows, 1);
    if (state.selected < state.tableTop) state.tableTop = state.selected;
    // The pull-back after this cannot hide the selection, since it only lowers the top to where
    // the last row is still visible: 12 rows on a page of 10 with top 5 give top 2, showing rows 2
    // to 11.
    if (state.selected >= state.tableTop + rows) state.tableTop = state.selected + 1 - rows;
    // No empty rows below the last backend while earlier ones are scrolled away.
    if (state.tableTop + rows > count) state.tableTop = count > rows ? count - rows : 0;
}

// Carries the selection over to a new sample by pid, so that it stays on the session and not on
// the row number when the order changes.
void followSnapshot(ViewState& state, const monitor::Snapshot& snapshot, std::size_t pageRows) {
    const auto& rows = snapshot.backends;
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [&](const monitor::Backend& b) { return b.pid == state.selectedPid; });
    // A selectedPid of 0 means nothing has been selected yet.
    if (state.selectedPid != 0 && found != rows.end()) {
        state.selected = static_cast<std::size_t>(found - rows.begin());
    } else if (!rows.empty()) {
        // The session has gone: the row number is kept, so the selection falls on whichever
        // session took its place, or on the last row if the list is now shorter.
        state.selected = std::min(state.selected, rows.size() - 1);
        state.selectedPid = rows[state.selected].pid;
    } else {
        state.selected = 0;
        state.selectedPid = 0;
    }
    keepSelectionVisible(state, rows.size(), pageRows);
}

// Applies one key to the state and returns what is left for the caller to do, such as sending
// requests or sampling anew; nothing is sent from here. The sample may be null.
Effects applyAction(ViewState& state, Action action, const monitor::Snapshot* current, std::size_t pageRows,
                    const TabRows& tabRows) {
    Effects effects;
    // At least one line, so that the page keys still move when no rows fit.
    const long page = static_cast<long>(std::max<std::size_t>(pageRows, 1));
    if (reading(state)) {
        // The box has its own height, so a page here is what was visible of its text and not the
        // table's page.
        const long textPage = static_cast<long>(std::max<std::size_t>(state.modalVisible, 1));
        // A step as long as the whole text reaches either end, because scrollText clamps it.
        const long all = static_cast<long>(state.modalLines);
        switch (action) {
            case Action::Up:
                scrollText(state, -1);
                return effects;
            case Action::Down:
                scrollText(state, 1);
                return effects;
            case Action::PageUp:
                scrollText(state, -textPage);
                return effects;
            case Action::PageDown:
                scrollText(state, textPage);
                return effects;
            case Action::Home:
                scrollText(state, -all);
                return effects;
            case Action::End:
                scrollText(state, all);
                return effects;
            // Other keys go on to the switch below, so quitting, changing tab or closing the box
            // works while reading.
            default:
                break;
        }
    }
    switch (action) {
        case Action::None:
        case Action::ServersTab:
        case Action::Record:
            break;  // for the loop: only it knows where the view was opened from and what it records
        case Action::Quit:
            effects.quit = true;
            break;
        case Action::Suspend:
            effects.suspend = true;
            break;
        case Action::NextTab:
        case Action::PreviousTab: {
            // Going back adds one less than the number of tabs instead of subtracting, which keeps
            // the remainder from being negative. With five tabs, back from 0 is (0 + 4) % 5 = 4,
            // the last.
            const int step = action == Action::NextTab ? 1 : kTabCount - 1;
            effects.tabChanged =
                switchTo(state, static_cast<LiveTab>((static_cast<int>(state.tab) + step) % kTabCount));
            break;
        }
        case Action::SessionsTab:
            effects.tabChanged = switchTo(state, LiveTab::Sessions);
            break;
        case Action::DiskTab:
            effects.tabChanged = switchTo(state, LiveTab::Disk);
            break;
        case Action::LocksTab:
            effects.tabChanged = switchTo(state, LiveTab::Locks);
            break;
        case Action::ActivityTab:
            effects.tabChanged = switchTo(state, LiveTab::Activity);
            break;
        case Action::ReplicationTab:
            effects.tabChanged = switchTo(state, LiveTab::Replication);
            break;
        case Action::ShowQuery:
            if (const auto* b = selectedBackend(state, current)) {
                // The box asks for what the sample does not hold: the whole text (the sample keeps
                // the start of long ones) and the session's locks.
                open(state, Modal{ModalKind::QueryText, b->pid, b->user, b->query, b->queryCutByServer,
                                  b->startedMicros, b->userId, true, b->queryShortened,
                                  sessionDetails(*b, *current)});
                // Made from the box just opened, so its pid and start time are the ones
                // takeQueryText compares the answer with. The activity tab's statement opens with
                // pid 0 and sends no request.
                effects.request = requestAbout(BackendRequestKind::QueryText, state.modal);
            } else if (state.tab == LiveTab::Activity && !tabRows.statements.empty())
                open(state, Modal{ModalKind::QueryText, 0, "",
                                  tabRows.statements[std::min(state.statementSelected,
                                                              tabRows.statements.size() - 1)]});
            break;
        // Closes any box. On a question this sends nothing and, unlike No, leaves the status line
        // as it was.
        case Action::Back:
            state.modal = Modal{};
            break;
        case Action::Help:
            open(state, Modal{ModalKind::Help});
            break;
        case Action::TogglePause:
            state.paused = !state.paused;
            effects.timingChanged = true;
            break;
        case Action::Slower:
        case Action::Faster: {
            const int wanted = state.intervalSeconds + (action == Action::Slower ? 1 : -1);
            const int interval = std::clamp(wanted, kMinInterval, kMaxInterval);
            // At either limit the interval stays the same and no timing change is reported.
            effects.timingChanged = interval != state.intervalSeconds;
            state.intervalSeconds = interval;
            break;
        }
        case Action::SampleNow:
            effects.sampleNow = true;
            break;
        case Action::NextSort:
        case Action::ReverseSort:
        case Action::EditFilter:
        case Action::NextMinimum:
        case Action::ToggleProcesses:
            // These keys work on the sessions list alone; elsewhere they change nothing and report
            // nothing.
            if (state.tab != LiveTab::Sessions) break;
            if (action == Action::NextSort)
                state.order.key =
                    static_cast<SortKey>((static_cast<int>(state.order.key) + 1) % kSortKeyCount);
            if (action == Action::ReverseSort) state.order.reversed = !state.order.reversed;
            if (action == Action::NextMinimum)
                state.order.minimumSeconds = nextMinimum(state.order.minimumSeconds);
            if (action == Action::ToggleProcesses) state.order.hideProcesses = !state.order.hideProcesses;
            if (action == Action::EditFilter) open(state, Modal{ModalKind::Filter});
            effects.orderChanged = true;
            break;
        case Action::ToggleMark:
            if (!selectsSessions(state.tab)) break;
            if (const auto who = selectedSession(state, current, tabRows)) {
                // Marking needs the sampled row, and a line of the lock tree may have none.
                if (who->backend == nullptr) {
                    setStatus(state, "pid " + std::to_string(who->pid) + " has no row in this sample to mark",
                              true);
                    break;
                }
                toggleMark(state.marks, *who->backend);
                // Steps on to the next line, so that pressing the key repeatedly goes down the
                // list. On the last line the selection stays.
                move(state, current, 1, pageRows, tabRows);
            }
            break;
        case Action::ClearMarks:
            if (state.marks.empty()) break;
            state.marks.clear();
            setStatus(state, "marks cleared", false);
            break;
        case Action::AskCancel:
        case Action::AskTerminate:
            // Marks go before the selection, wherever the selection stands. On tabs without
            // sessions they are not acted on, and neither question opens.
            if (!state.marks.empty() && selectsSessions(state.tab)) {
                askAboutMarks(state, action == Action::AskCancel);
            } else if (const auto who = selectedSession(state, current, tabRows)) {
                const monitor::Backend* b = who->backend;
                // Only a cancel is refused here: an idle session has nothing to cancel, but
                // terminating it still has an effect.
                if (action == Action::AskCancel && b && hasNoRunningQuery(*b)) {
                    setStatus(state,
                              "pid " + std::to_string(b->pid) +
                                  " has no running query; terminating it (K) releases its locks",
                              false);
                    break;
                }
                const auto kind =
                    action == Action::AskCancel ? ModalKind::ConfirmCancel : ModalKind::ConfirmTerminate;
                // Without a sampled row for the pid the request matches no backend and sends nothing.
                state.modal = Modal{kind,
                                    who->pid,
                                    who->user,
                                    "",
                                    false,
                                    b ? b->startedMicros : std::nullopt,
                                    b ? b->userId : std::nullopt,
                                    false};
            } else if (selectsSessions(state.tab)) {
                setStatus(state, "no session selected", true);
            }
            break;
        case Action::Yes:
            // With any other box open, or none, Yes sends nothing and only resets the box.
            if (state.modal.kind == ModalKind::ConfirmCancel ||
                state.modal.kind == ModalKind::ConfirmTerminate) {
                const bool cancel = state.modal.kind == ModalKind::ConfirmCancel;
                const auto kind = cancel ? BackendRequestKind::Cancel : BackendRequestKind::Terminate;
                const std::string doing = cancel ? "cancelling " : "terminating ";
                if (state.modal.marked.empty()) {
                    effects.request = requestAbout(kind, state.modal);
                    setStatus(state, doing + "pid " + std::to_string(state.modal.pid) + "...", false);
                } else {
                    // One request for each session, with the identity stored when it was marked.
                    // They have to be built before the box is reset below, which drops the list.
                    for (const Mark& m : state.modal.marked)
                        effects.marked.push_back(
                            BackendRequest{kind, m.pid, m.user, m.startedMicros, m.userId, true});
                    setStatus(state, doing + markedCount(state.modal.marked.size()) + "...", false);
                }
                // Done with: a mark left standing would have a later c or K act on them again.
                state.marks.clear();
            }
            state.modal = Modal{};
            break;
        case Action::No:
            // The marks stay, unlike after Yes, so the same question can be asked again.
            if (state.modal.kind == ModalKind::ConfirmCancel ||
                state.modal.kind == ModalKind::ConfirmTerminate)
                setStatus(state,
                          state.modal.marked.empty()
                              ? "nothing done to pid " + std::to_string(state.modal.pid)
                              : std::string("nothing done to the marked sessions"),
                          false);
            state.modal = Modal{};
            break;
        case Action::Up:
            move(state, current, -1, pageRows, tabRows);
            break;
        case Action::Down:
            move(state, current, 1, pageRows, tabRows);
            break;
        case Action::PageUp:
            move(state, current, -page, pageRows, tabRows);
            break;
        case Action::PageDown:
            move(state, current, page, pageRows, tabRows);
            break;
        case Action::Home:
            // The step is far beyond either end and relies on the clamp in move to land on the
            // first line, as End does for the last.
            move(state, current, -kFar, pageRows, tabRows);
            break;
        case Action::End:
            move(state, current, kFar, pageRows, tabRows);
            break;
    }
    return effects;
}

}  // namespace quillmoor::live::screen
