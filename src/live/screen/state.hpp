// The live view's state between frames: tab, selection, pause, interval, modal and status line.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
    std::int64_t pid = 0;  ///< 0 for a text that is no session's (a top statement)
    std::string user;   ///< raw, as the server sent it
    std::string text;   ///< the query of QueryText, raw
    bool cut = false;   ///< the server cut the query's text short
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
    NextSort,       ///< the sessions sorted by the next key
    ReverseSort,
    EditFilter,     ///< type a text the sessions must hold
    NextMinimum,    ///< the next minimum duration
    ShowQuery,
    Back,
    TogglePause,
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
};

/// Which of the two backend requests.
enum class BackendRequestKind { Cancel, Terminate };

/// A request to cancel or terminate one backend, made after a yes.
struct BackendRequest {
    BackendRequestKind kind = BackendRequestKind::Cancel;
    std::int64_t pid = 0;
    std::string user;
    bool operator==(const BackendRequest&) const = default;
};

/// Refresh intervals, in seconds.
inline constexpr int kMinInterval = 1;
inline constexpr int kMaxInterval = 60;
inline constexpr int kDefaultInterval = 2;

/// The view's state. Changed only through applyAction and followSnapshot.
struct ViewState {
    LiveTab tab = LiveTab::Sessions;
    std::size_t selected = 0;          ///< index into the shown backends
    std::int64_t selectedPid = 0;      ///< the pid the selection stays on across samples; 0 none
    std::size_t tableTop = 0;          ///< first backend row shown
    std::size_t lockSelected = 0;      ///< the selected line of the lock tree
    std::size_t lockTop = 0;           ///< its first line shown
    std::size_t statementSelected = 0; ///< the selected line of the top statements
    std::size_t statementTop = 0;
    bool paused = false;
    int intervalSeconds = kDefaultInterval;
    Modal modal;
    std::size_t modalTop = 0;      ///< first line shown of the help or the query text
    std::size_t modalLines = 0;    ///< lines of that text as last drawn
    std::size_t modalVisible = 0;  ///< of which this many showed at once
    SessionOrder order;                ///< which sessions are listed, in what order
    std::string status;                ///< confirmations and refusals; raw server text allowed
    bool statusIsError = false;
};

/// What the loop must do after an action, besides redrawing.
struct Effects {
    bool quit = false;
    bool suspend = false;
    bool sampleNow = false;
    bool timingChanged = false;   ///< interval or pause changed: tell the sampler
    bool tabChanged = false;      ///< tell the sampler whether disk figures are wanted
    bool orderChanged = false;    ///< the sessions listed must be chosen again
    std::optional<BackendRequest> request;
};

/// The figures a tab reads besides the sessions, each only while it shows.
monitor::Wanted wantedFor(LiveTab tab);

/// What the tabs other than the sessions and disk show, for the keys that act on them.
struct TabRows {
    std::vector<std::pair<std::int64_t, std::string>> lockTree;  ///< pid and user of each line
    std::vector<std::string> statements;                         ///< each top statement's text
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

}  // namespace quillmoor::live::screen
