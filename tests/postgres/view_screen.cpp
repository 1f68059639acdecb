// Reading the program's screen under tmux.
#include "view_screen.hpp"

#include <chrono>
#include <regex>
#include <thread>

namespace quillmoor::testing {

// Polls a tmux screen until a predicate accepts it or time runs out, and finds lines in a captured
// screen. rowOf() cuts the capture up with splitLines() and returns the first line that matches
// the pid.
bool waitScreen(TmuxSession& tmux, const std::function<bool(const std::string&)>& ok, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (ok(tmux.capture())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
}

std::vector<std::string> splitLines(const std::string& s) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // With "<=", text ending in a newline yields a last empty line: "a\n" gives "a" and "".
    while (start <= s.size()) {
        std::size_t end = s.find('\n', start);
        if (end == std::string::npos) end = s.size();
        lines.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string rowOf(const std::string& screen, std::int64_t pid) {
    // The pid must be the line's first number and stand alone: 42 matches neither 420 nor 142.
    const std::regex row("^[^0-9]*(^|\\s)" + std::to_string(pid) + "\\s");
    for (const auto& line : splitLines(screen))
        if (std::regex_search(line, row)) return line;
    return "";
}

}  // namespace quillmoor::testing
