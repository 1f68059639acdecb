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

/// The bytes of one frame: erase the `previousLines` rows of the last frame (none for the
/// first) one by one from the bottom up, then the text's lines joined by CR LF, then the cursor
/// back to the start of the row it ends on. `width` is the terminal's width in columns.
std::string buildFrame(std::size_t previousLines, int width, std::string_view text);

/// The bytes of the first frame after a resize rewrapped the last one: the cursor up
/// `rowsAbove` rows to the old frame's first row, that row and everything below it to the end
/// of the screen erased, then the text as buildFrame writes it.
std::string buildFrameAfterResize(std::size_t rowsAbove, int width, std::string_view text);

/// How many rows above the cursor the first row of a frame lies, for a frame `text` painted at
/// `paintedWidth` columns (the cursor at the start of its last row) after the terminal
/// rewrapped its lines to `width` columns.
std::size_t rowsAboveAfterResize(std::string_view text, int paintedWidth, int width);

/// Paints view texts inline. Time is handed in by the caller, so frames fall on the period
/// boundaries counted from `start`; output goes through `write`, once per frame.
class Painter {
public:
    using Time = std::chrono::steady_clock::time_point;
    using Writer = std::function<void(std::string_view)>;

    Painter(Writer write, Time start);

    /// Sets the width used to move the cursor back and to count the rows a frame fills; 0 until
    /// the first size report. When the last frame would fill other rows at the new width, the
    /// next frame erases it from its first row to the end of the screen, wherever the
    /// terminal's rewrapping has put those rows.
    void setWidth(int width) { width_ = width; }

    /// Sets the width as setWidth does, and the height: after a shrink the terminal may push
    /// the frame's top rows into the scrollback and bring them back when it grows again; the
    /// next frame then erases them too.
    void setSize(int width, int height) {
        width_ = width;
        height_ = height;
    }

    /// Hands over a view text; it is painted at the next frame boundary after `now` unless a
    /// newer text replaces it first or it equals the last painted text.
    void submit(std::string text, Time now);

    /// When the next frame is due, or nothing when no text is waiting.
    std::optional<Time> due() const;

    /// Paints the waiting text if its frame is due at `now`.
    void service(Time now);

    /// Paints the waiting text now, whatever the time (the last frame of a run).
    void flush();

    /// The terminal rows the last painted frame filled at its width (0 before the first); a
    /// line wider than the terminal counts as every row it wraps onto.
    std::size_t paintedLines() const { return lines_; }

private:
    void paint();
    Time nextBoundary(Time now) const;

    Writer write_;
    Time start_;
    int width_ = 0;
    int height_ = 0;
    int paintedWidth_ = 0;  // the size the last frame was painted at
    int paintedHeight_ = 0;
    std::size_t hiddenRows_ = 0;  // rows of painted frames the terminal pushed above the screen
    std::optional<std::string> pending_;
    std::optional<Time> due_;
    std::optional<std::string> last_;
    std::size_t lines_ = 0;
};

}  // namespace quillmoor::platform::menu
