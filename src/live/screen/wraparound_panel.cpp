// Transaction-ID ages against autovacuum's freeze age and the wraparound limit.
#include "live/screen/wraparound_panel.hpp"

#include <string>
#include <vector>

#include "live/screen/styles.hpp"
#include "monitor/format.hpp"
#include "platform/text/display.hpp"

namespace quillmoor::live::screen {

namespace dash = platform::dash;
namespace text = platform::text;

// Integer division cuts the remainder rather than rounding: 1,999,999 reads "1M", and 999,999 is
// still printed in full.
std::string millions(std::int64_t age) {
    if (age < 1'000'000) return std::to_string(age);
    return std::to_string(age / 1'000'000) + "M";
}

// The level comes from monitor::ageLevel, so no threshold is kept here. Fine leaves the switch and
// shares the final return.
dash::Style ageStyle(std::int64_t age, std::int64_t freezeMaxAge) {
    switch (monitor::ageLevel(age, freezeMaxAge)) {
        case monitor::AgeLevel::Alarm:
            return kAlarmStyle;
        case monitor::AgeLevel::Warning:
            return kWarnStyle;
        case monitor::AgeLevel::Fine:
            break;
    }
    return kPlainStyle;
}

namespace {

std::string ageLine(const monitor::XidAge& a, std::int64_t freezeMaxAge) {
    const double ofLimit = static_cast<double>(a.age) / static_cast<double>(monitor::kWraparoundLimit);
    // The guard avoids a division by zero: with a freeze age of zero or less, the share is shown
    // as zero.
    const double ofFreeze =
        freezeMaxAge > 0 ? static_cast<double>(a.age) / static_cast<double>(freezeMaxAge) : 0;
    return text::displaySafe(a.name) + "  " + millions(a.age) + "  " + monitor::formatPercent(ofFreeze) +
           " of freeze age, " + monitor::formatPercent(ofLimit) + " of limit";
}

}  // namespace

std::string wraparoundTitle(const monitor::WraparoundSample& s) {
    return "Transaction-ID age  freeze at " + millions(s.freezeMaxAge) + ", limit " +
           millions(monitor::kWraparoundLimit);
}

void drawWraparound(dash::Canvas& canvas, const dash::Rect& rect, const monitor::WraparoundSample& s,
                    const dash::Glyphs& glyphs) {
    struct Line {
        std::string text;
        dash::Style style;
    };
    // Lines are gathered before any is drawn, and their order decides what a short rectangle
    // loses: databases come first, then the single holders line, then tables.
    std::vector<Line> lines;
    for (const auto& d : s.databases)
        lines.push_back({ageLine(d, s.freezeMaxAge), ageStyle(d.age, s.freezeMaxAge)});
    // Each holder is added only when its optional age is set, and the pid or slot name is read
    // only then. With none set, the line is left out.
    std::string holders;
    if (s.oldestBackendXminAge)
        holders +=
            "pid " + std::to_string(s.oldestBackendPid) + " " + millions(*s.oldestBackendXminAge) + " old";
    // The explicit std::string is needed because the separator and the label would otherwise be
    // two character pointers, which cannot be added.
    if (s.oldestSlotXminAge)
        holders += (holders.empty() ? "" : ", ") + std::string("slot ") + text::displaySafe(s.oldestSlot) +
                   " " + millions(*s.oldestSlotXminAge) + " old";
    if (s.oldestPreparedAge)
        holders += (holders.empty() ? "" : ", ") + std::string("prepared ") + millions(*s.oldestPreparedAge) +
                   " old";
    if (!holders.empty()) lines.push_back({"horizon held by " + holders, kPlainStyle});
    for (const auto& t : s.tables)
        lines.push_back({"table " + ageLine(t, s.freezeMaxAge), ageStyle(t.age, s.freezeMaxAge)});
    // Stops at the rectangle's height or the last line, whichever comes first, so a height of zero
    // draws nothing. Each text is fitted to the width, so a long name does not run past the right
    // edge.
    for (int i = 0; i < rect.height() && i < static_cast<int>(lines.size()); ++i) {
        const auto& line = lines[static_cast<std::size_t>(i)];
        canvas.text(rect.x0, rect.y0 + i, text::fitCells(line.text, rect.width(), glyphs.ellipsis),
                    line.style);
    }
}

}  // namespace quillmoor::live::screen
