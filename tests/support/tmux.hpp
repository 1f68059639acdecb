// Running a program under tmux, a real terminal emulator, to read back the screen it draws.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillmoor::testing {

/// How to start a program in a tmux window.
struct TmuxSpec {
    std::string binary;  ///< defaults to the quillmoor binary
    std::vector<std::string> args;
    std::map<std::string, std::string> env;  ///< the program's whole environment
    int cols = 80, rows = 24;
    std::optional<std::string> stdoutPath;  ///< standard output to this file
};

/// One tmux server on a private socket with one window running the program. The window stays
/// after the program ends so its last screen and exit status can be read.
class TmuxSession {
public:
    explicit TmuxSession(TmuxSpec launch);
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    /// tmux send-keys with each argument as one key name or literal text ("Tab", "C-c", "abc").
    void sendKeys(const std::vector<std::string>& keys);
    /// Sends raw bytes (send-keys -H).
    void sendBytes(const std::string& bytes);
    /// Pastes `text` from a tmux buffer, inside paste brackets when the program asked for them.
    void paste(const std::string& text);
    /// The visible screen; with `escapes`, colours and attributes as SGR sequences.
    std::string capture(bool escapes = false);
    /// The scrollback above the screen and the screen itself, one line per row
    /// (capture-pane -S -).
    std::string captureWithHistory();
    /// Polls the screen until it contains `text`.
    bool waitForText(const std::string& text, int timeoutMs = 5000);
    /// Waits for the program to end and gives its exit status, or nullopt on time-out.
    std::optional<int> waitExit(int timeoutMs = 10000);
    /// Resizes the window.
    void resize(int cols, int rows);
    /// The cursor position as (column, row).
    std::pair<int, int> cursor();

private:
    std::string tmux(const std::vector<std::string>& args);
    std::string socket_;
    std::string dir_;
};

}  // namespace quillmoor::testing
