// Running a program under tmux, a real terminal emulator, to read back the screen it draws.
#include "tmux.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "process.hpp"

namespace quillmoor::testing {

namespace {

// Drives a private tmux server by running one tmux command after another, so that a program can be
// watched on a real terminal. The constructor builds a shell command that runs the program, writes
// its exit status to a file and then sleeps; the other methods send input to that window or read
// it back. Waiting is done by polling the screen or the status file until a deadline. The
// destructor stops the server before it removes the directory holding both socket and status.
std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        // A single quote cannot stand inside single quotes, so it closes them, adds an escaped
        // quote and opens them again: it's becomes 'it'\''s'.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// The process id keeps test processes apart; this counter keeps sessions within one process apart.
std::atomic<int> sessionCounter{0};

}  // namespace

std::string TmuxSession::tmux(const std::vector<std::string>& args) {
    ProcessSpec launch;
    launch.args = {"-L", socket_};
    launch.args.insert(launch.args.end(), args.begin(), args.end());
    launch.env = {
        {"PATH", "/usr/bin:/bin"}, {"TERM", "xterm-256color"}, {"TMUX_TMPDIR", dir_}, {"LANG", "C.UTF-8"}};
    launch.detachTerminal = true;
    auto r = runProcess("/usr/bin/tmux", launch);
    return r.out;
}

TmuxSession::TmuxSession(TmuxSpec launch) {
    if (launch.binary.empty()) launch.binary = binaryPath();
    socket_ = "qm" + std::to_string(getpid()) + "-" + std::to_string(sessionCounter++);
    char tmpl[] = "/tmp/quillmoor-tmux-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    // env -i clears what the shell got from tmux, so the program sees the listed variables alone.
    std::string cmd = "env -i";
    for (auto& [k, v] : launch.env) cmd += " " + shellQuote(k + "=" + v);
    cmd += " " + shellQuote(launch.binary);
    for (auto& a : launch.args) cmd += " " + shellQuote(a);
    if (launch.stdoutPath) cmd += " >" + shellQuote(*launch.stdoutPath);
    cmd += "; echo $? >" + shellQuote(dir_ + "/status");
    // /dev/null as configuration keeps a user's own tmux settings from changing the screen. The
    // sleep holds the window open for up to 600 seconds after the program ends.
    tmux({"-f", "/dev/null", "new-session", "-d", "-x", std::to_string(launch.cols), "-y",
          std::to_string(launch.rows), "sh", "-c", cmd + "; sleep 600"});
    tmux({"set-option", "-g", "status", "off"});
    tmux({"set-option", "-g", "escape-time", "0"});
}

TmuxSession::~TmuxSession() {
    tmux({"kill-server"});
    // With an error code remove_all reports a failure there instead of throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void TmuxSession::sendKeys(const std::vector<std::string>& keys) {
    std::vector<std::string> args{"send-keys", "-t", "0"};
    args.insert(args.end(), keys.begin(), keys.end());
    tmux(args);
}

void TmuxSession::sendBytes(const std::string& bytes) {
    std::vector<std::string> args{"send-keys", "-t", "0", "-H"};
    char hex[4];
    // Unsigned, so that 0xFF prints as "ff" and is not sign-extended to a longer number.
    for (unsigned char c : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", c);
        args.push_back(hex);
    }
    tmux(args);
}

void TmuxSession::paste(const std::string& text) {
    // The -- ends the options, so text that begins with a dash is still taken as text.
    tmux({"set-buffer", "--", text});
    tmux({"paste-buffer", "-p", "-t", "0"});
}

std::string TmuxSession::capture(bool escapes) {
    std::vector<std::string> args{"capture-pane", "-p", "-t", "0"};
    if (escapes) args.push_back("-e");
    return tmux(args);
}

std::string TmuxSession::captureWithHistory() { return tmux({"capture-pane", "-p", "-t", "0", "-S", "-"}); }

bool TmuxSession::waitForText(const std::string& text, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (capture().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
}

std::optional<int> TmuxSession::waitExit(int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        // The shell creates the file before echo fills it, so the status counts as complete once
        // its line feed is there.
        if (auto s = readFile(dir_ + "/status"); s && !s->empty() && s->back() == '\n') return std::stoi(*s);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return std::nullopt;
}

void TmuxSession::resize(int cols, int rows) {
    tmux({"resize-window", "-t", "0", "-x", std::to_string(cols), "-y", std::to_string(rows)});
}

std::pair<int, int> TmuxSession::cursor() {
    auto out = tmux({"display-message", "-p", "-t", "0", "#{cursor_x} #{cursor_y}"});
    // Both stay -1 when the reply holds no numbers, which matches no real position.
    int x = -1, y = -1;
    std::sscanf(out.c_str(), "%d %d", &x, &y);
    return {x, y};
}

}  // namespace quillmoor::testing
