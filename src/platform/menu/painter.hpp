// The inline painter: frames at most 60 times a second, each written whole in one write.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillmoor::platform::menu {

/// The frame period, 1/60 second.
inline constexpr std::chrono::nanoseconds framePeriod{16'666'666};

/// The bytes of one frame: erase the `previousLines` lines of the last frame (none for the
/// first), then the text's lines joined by CR LF, then the cursor back to the start of the last
/// line. `width` is the terminal's width in columns.
std::string buildFrame(std::size_t previousLines, int width, std::string_view text);

/// Paints view texts inline. Time is handed in by the caller, so frames fall on the period
/// boundaries counted from `start`; output goes through `write`, once per frame.
class Painter {
public:
    using Time = std::chrono::steady_clock::time_point;
    using Writer = std::function<void(std::string_view)>;

    Painter(Writer write, Time start);

    /// Sets the width used to move the cursor back; 0 until the first size report.
    void setWidth(int width) { width_ = width; }

    /// Hands over a view text; it is painted at the next frame boundary after `now` unless a
    /// newer text replaces it first or it equals the last painted text.
    void submit(std::string text, Time now);

    /// When the next frame is due, or nothing when no text is waiting.
    std::optional<Time> due() const;

    /// Paints the waiting text if its frame is due at `now`.
    void service(Time now);

    /// Paints the waiting text now, whatever the time (the last frame of a run).
    void flush();

    /// The lines of the last painted frame (0 before the first).
    std::size_t paintedLines() const { return lines_; }

private:
    void paint();
    Time nextBoundary(Time now) const;

    Writer write_;
    Time start_;
    int width_ = 0;
    std::optional<std::string> pending_;
    std::optional<Time> due_;
    std::optional<std::string> last_;
    std::size_t lines_ = 0;
};

}  // namespace quillmoor::platform::menu
