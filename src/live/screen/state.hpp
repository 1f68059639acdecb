// The live view's state between frames: tab, selection, pause, interval, modal and status line.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "live/screen/marks.hpp"
#include "live/screen/session_order.hpp"
#include "monitor/tab_figures.hpp"

namespace quillmoor::monitor {
struct Snapshot;
}

namespace quillmoor::live::screen {

/// The tabs that can be shown, in the order of the tab bar.
enum class LiveTab { Sessions = 0, Disk = 1, Locks = 2, Activity = 3, Replication = 4 };

/// How many tabs there are.
inline constexpr int kTabCount = 5;

/// What is drawn over the panels, if anything.
enum class ModalKind { None, Help, QueryText, ConfirmCancel, ConfirmTerminate, Filter };

/// A box over the panels: the keys, one query's full text, or a y/n question about a backend.
struct Modal {
    ModalKind kind = ModalKind::None;
    std::int64_t pid = 0;                            ///< 0 for a text that is no session's (a top statement)
    std::string user = {};                           ///< raw, as the server sent it
    std::string text = {};                           ///< the query of QueryText, raw
    bool cut = false;                                ///< the server cut the query's text short
    std::optional<std::int64_t> startedMicros = {};  ///< the backend as sampled (monitor::Backend)
    std::optional<std::int64_t> userId = {};
    bool fetching = false;   ///< QueryText: the sample held only the start; the whole text is on its way
    bool shortened = false;  ///< QueryText: the sample held only the start of the text
    /// QueryText of a session: its fields as sampled, a line each, shown above its text.
    std::string details = {};
    /// The locks it holds and awaits, a line each, once fetched; none until then.
    std::optional<std::string> locks = {};
    /// A question about the marked sessions: the ones it acts on (pid and user are then unused).
    std::vector<Mark> marked = {};
    std::size_t leftOut = 0;  ///< marked sessions a cancel leaves out: they run no query
};

/// Everything a key can do.
enum class Action {
    None,
    Quit,
    NextTab,
    PreviousTab,
    SessionsTab,
    DiskTab,
    LocksTab,
    ActivityTab,
    ReplicationTab,
    NextSort,  ///< the sessions sorted by the next key
    ReverseSort,
    EditFilter,       ///< type a text the sessions must hold
    NextMinimum,      ///< the next minimum duration
    ToggleProcesses,  ///< show or hide the processes that are not client sessions
    ShowQuery,
    Back,
    TogglePause,
    ToggleMark,  ///< mark or unmark the selected session, then select the next
    ClearMarks,
    Slower,  ///< a longer interval
    Faster,  ///< a shorter interval
    SampleNow,
    AskCancel,
    AskTerminate,
    Help,
    Up,
    Down,
    PageUp,
    PageDown,
    Home,
    End,
    Yes,
    No,
    Suspend,
    ServersTab,  ///< back to the fleet, when the view was opened from it
    Record,      ///< start or stop a recording: the loop's, which holds the recorder
};

/// Which of the two backend requests.
enum class BackendRequestKind {
    Cancel,
    Terminate,
    QueryText,  ///< its whole query text, for the open box
};

/// A request about one backend: a cancel or terminate after a yes, or its whole query text. It
/// carries the backend as sampled, so that only that backend is acted on.
struct BackendRequest {
    BackendRequestKind kind = BackendRequestKind::Cancel;
    std::int64_t pid = 0;
    std::string user = {};
    std::optional<std::int64_t> startedMicros = {};
    std::optional<std::int64_t> userId = {};
    bool marked = false;  ///< one of the marked sessions acted on with one answer
    bool operator==(const BackendRequest&) const = default;
};

/// How long a status line stays: confirmations briefly, refusals longer.
inline constexpr std::chrono::seconds kStatusLifetime{5};
inline constexpr std::chrono::seconds kErrorStatusLifetime{20};

/// Refresh intervals, in seconds.
inline constexpr int kMinInterval = 1;
inline constexpr int kMaxInterval = 60;
inline constexpr int kDefaultInterval = 2;

/// The view's state. Changed only through applyAction and followSnapshot.
struct ViewState {
    LiveTab tab = LiveTab::Sessions;
    std::size_t selected = 0;           ///< index into the shown backends
    std::int64_t selectedPid = 0;       ///< the pid the selection stays on across samples; 0 none
    std::size_t tableTop = 0;           ///< first backend row shown
    std::size_t lockSelected = 0;       ///< the selected line of the lock tree
    std::size_t lockTop = 0;            ///< its first line shown
    std::size_t statementSelected = 0;  ///< the selected line of the top statements
    std::size_t statementTop = 0;
    bool paused = false;
    int intervalSeconds = kDefaultInterval;
    Modal modal;
    std::size_t modalTop = 0;      ///< first line shown of the help or the query text
    std::size_t modalLines = 0;    ///< lines of that text as last drawn
    std::size_t modalVisible = 0;  ///< of which this many showed at once
    SessionOrder order;            ///< which sessions are listed, in what order
    std::vector<Mark> marks;       ///< the sessions c and K act on together, in the order marked
    std::string status;            ///< confirmations and refusals; raw server text allowed
    bool statusIsError = false;
    std::uint64_t statusSerial = 0;  ///< grows with every status set (setStatus)
    std::uint64_t statusSeen = 0;    ///< the serial ageStatus last stamped
    std::chrono::steady_clock::time_point statusSince{};
};

/// What the loop must do after an action, besides redrawing.
struct Effects {
    bool quit = false;
    bool suspend = false;
    bool sampleNow = false;
    bool timingChanged = false;  ///< interval or pause changed: tell the sampler
    bool tabChanged = false;     ///< tell the sampler whether disk figures are wanted
    bool orderChanged = false;   ///< the sessions listed must be chosen again
    std::optional<BackendRequest> request;
    std::vector<BackendRequest> marked;  ///< after a yes about the marked sessions: one each, in order
};

/// The figures a tab reads besides the sessions, each only while it shows.
monitor::Wanted wantedFor(LiveTab tab);

/// A line of the lock tree, for the keys that act on its session.
struct LockTreeSession {
    std::int64_t pid = 0;
    std::string user = {};
    const monitor::Backend* backend = nullptr;  ///< its row in the whole sample, when there is one
};

/// What the tabs other than the sessions and disk show, for the keys that act on them.
struct TabRows {
    std::vector<LockTreeSession> lockTree;  ///< each line's session
    std::vector<std::string> statements;    ///< each top statement's text
};

/// Applies one action. `current` is the snapshot on screen (none before the first one);
/// `pageRows` is how many backend rows the table shows, for Page Up/Down; `tabRows` the lines of
/// the lock tree and the statements as drawn.
Effects applyAction(ViewState& state, Action action, const monitor::Snapshot* current, std::size_t pageRows,
                    const TabRows& tabRows = {});

/// Moves the selection to where its pid now is in a new snapshot, or keeps the index in range
/// when that backend is gone; keeps the selected row inside the table's `pageRows`.
void followSnapshot(ViewState& state, const monitor::Snapshot& snapshot, std::size_t pageRows);

/// Keeps the first row shown such that the selected row is visible in `pageRows` rows.
void keepSelectionVisible(ViewState& state, std::size_t count, std::size_t pageRows);

/// Sets the status line; it fades after its lifetime (ageStatus).
void setStatus(ViewState& state, std::string text, bool error);

/// Stamps a new status with `now`, and clears one that has outlived its lifetime.
void ageStatus(ViewState& state, std::chrono::steady_clock::time_point now);

/// Takes the answer to a QueryText request (nullopt: the session had gone) into the open box, if
/// it is still the box of that backend; a session that has gone leaves the start the sample
/// held, and says so.
void takeQueryText(ViewState& state, const BackendRequest& request, const std::optional<std::string>& text,
                   const std::optional<std::string>& locks = std::nullopt);

/// The fields of one session for the detail box, a line each: what it is, who, from where, since
/// when, what it waits for, whom it waits on and whom it holds up (`current` names those).
std::string sessionDetails(const monitor::Backend& b, const monitor::Snapshot& current);

}  // namespace quillmoor::live::screen
