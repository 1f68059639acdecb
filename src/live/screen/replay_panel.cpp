// What a replay draws: the time line along the bottom and the header's word about it.
#include "live/screen/replay_panel.hpp"

#include <ctime>

#include "live/screen/styles.hpp"
#include "platform/text/display.hpp"

namespace quillmoor::live::screen {

namespace dash = platform::dash;

namespace {

// Formats must come out at 31 characters or fewer: strftime gives no usable text when the result
// and its terminating zero overrun `buf`. The longest used here, "2027-01-15 08:00:02", takes 19.
std::string localText(TimePoint at, const char* format) {
    const std::time_t t = std::chrono::system_clock::to_time_t(at);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, format, &local);
    return buf;
}

}  // namespace

// `view` is read only once `times` is known to be non-empty, so it may stay null for an empty
// recording; otherwise `position` must be below `times.size()`.
std::string replayTitle(const ReplayInputs& replay) {
    if (replay.times.empty()) return "RECORDING";
    return "RECORDING " + localText(replay.times[replay.view->position], "%Y-%m-%d %H:%M:%S");
}

void drawTimeline(dash::Canvas& canvas, const dash::Rect& row, const ReplayInputs& replay,
                  const dash::Glyphs& glyphs) {
    if (row.empty() || replay.times.empty()) return;
    const ReplayView& v = *replay.view;
    canvas.fill(row, kHintLine);
    if (v.typing) {
        canvas.text(row, row.x0, row.y0, "go to (HH:MM or HH:MM:SS, Enter): " + *v.typing + "_", kHintLine);
        return;
    }
    const std::string left = localText(replay.times[v.position], "%H:%M:%S") + " ";
    const std::string speed = v.speed == 0 ? "paused" : std::to_string(v.speed) + "x";
    std::string right =
        " " + std::to_string(v.position + 1) + "/" + std::to_string(replay.times.size()) + " " + speed;
    const std::string keys = v.message.empty() ? "  <- -> [ ] { } g Space" : "  " + v.message;
    const int width = row.width();
    // The keys or the message give way first on a narrow row: they are added only if at least 10
    // cells remain for the track.
    if (platform::text::textCells(left + right + keys) + 10 <= width) right += keys;
    const int track = width - platform::text::textCells(left) - platform::text::textCells(right);
    canvas.text(row, row.x0, row.y0, left, kHintLine);
    if (track >= 3) {
        const int x0 = row.x0 + platform::text::textCells(left);
        for (int i = 0; i < track; ++i) canvas.text(row, x0 + i, row.y0, glyphs.horizontal, kHintLine);
        // A lone sample would divide zero by zero, so its marker goes to the right end.
        const double at = replay.times.size() > 1
                              ? static_cast<double>(v.position) / static_cast<double>(replay.times.size() - 1)
                              : 1.0;
        // Adding 0.5 rounds to the nearest cell: with a track of 21 and position 5 of 11 samples,
        // 0.5 * 20 + 0.5 is cut to 10, the middle cell.
        const int marker = x0 + static_cast<int>(at * (track - 1) + 0.5);
        canvas.text(row, marker, row.y0, glyphs.unicode ? "●" : "o", kWarnStyle);
    }
    canvas.text(row, row.x1 - platform::text::textCells(right), row.y0, right,
                v.message.empty() ? kHintLine : kWarnStyle);
}

}  // namespace quillmoor::live::screen
