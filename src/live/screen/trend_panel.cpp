// The trends as the live view draws them: a sparkline for the header and the widened chart.
#include "live/screen/trend_panel.hpp"

#include <cmath>
#include <ctime>

#include "live/screen/styles.hpp"
#include "platform/dash/frame.hpp"
#include "platform/text/display.hpp"

namespace quillmoor::live::screen {

namespace dash = platform::dash;

namespace {

// Fewer cells than this show too little history to read a trend from.
constexpr int kShortestSparkline = 8;

// Gives local time, such as "14:05": five characters and the terminator, which fit in the buffer.
// localtime_r fills the caller's own struct instead of a shared one.
std::string minuteText(std::chrono::system_clock::time_point at) {
    const std::time_t t = std::chrono::system_clock::to_time_t(at);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[8];
    std::strftime(buf, sizeof buf, "%H:%M", &local);
    return buf;
}

}  // namespace

// Measures the label, range and current value first, then gives the sparkline what is left. With
// "conns " and " 40" taking 9 cells, 17 cells leave 8, just enough, while 12 leave 3 and the
// result is empty.
std::string trendText(const record::Trends& trends, const TrendView& view, int cells,
                      const dash::Glyphs& glyphs) {
    // Must come before values.back(), which needs at least one value.
    if (trends.size() == 0) return "";
    const auto values = trends.series(view.figure);
    const std::string label = std::string(record::figureLabel(view.figure)) + " ";
    const std::string now = " " + record::figureText(view.figure, values.back());
    std::string range;
    if (view.range) {
        if (const auto r = dash::sparkRange(values))
            range =
                record::figureText(view.figure, r->min) + "-" + record::figureText(view.figure, r->max) + " ";
    }
    const int room = cells - platform::text::textCells(label) - platform::text::textCells(range) -
                     platform::text::textCells(now);
    if (room < kShortestSparkline) return "";
    // Braille fits two values in a cell, but only with Unicode glyphs, so 301 values want 151
    // cells there and 301 otherwise.
    const std::size_t perCell = view.style == dash::SparkStyle::Braille && glyphs.unicode ? 2 : 1;
    // No wider than the history, so that a young view does not lead with blanks.
    const int wanted = static_cast<int>((values.size() + perCell - 1) / perCell);
    // Room is at least 8 by now, so the width lies between 8 and room: 3 values still get 8 cells,
    // 10 get 10.
    const int spark = std::max(std::min(room, wanted), std::min(room, kShortestSparkline));
    return label + range + dash::sparkline(values, spark, view.style, glyphs) + now;
}

// Clears the rectangle and draws the box before looking at the samples, so an empty history still
// shows its frame and title.
void drawTrendChart(dash::Canvas& canvas, const dash::Rect& rect, const record::Trends& trends,
                    const TrendView& view, const dash::Glyphs& glyphs) {
    canvas.fill(rect, kPlainStyle);
    const std::string title = std::string(record::figureLabel(view.figure)) + " over the last hour";
    const dash::Rect inside = dash::drawBox(canvas, rect, glyphs, title, kBorderStyle, kTitleStyle);
    if (trends.size() == 0) {
        canvas.text(inside, inside.x0, inside.y0, "no sample yet", kDimStyle);
        return;
    }
    const record::Figure figure = view.figure;
    const auto format = [figure](double v) { return record::figureText(figure, v); };
    const auto all = trends.series(figure);
    // The whole window in the columns there are.
    const auto range = dash::sparkRange(all);
    // The wider of the two extremes plus one cell: "40" and "10" reserve 3.
    const int labelCells = range ? std::max(platform::text::textCells(format(range->max)),
                                            platform::text::textCells(format(range->min))) +
                                       1
                                 : 1;
    // At least one column, since a negative width cast to an unsigned type would become huge.
    const std::size_t columns = static_cast<std::size_t>(std::max(inside.width() - labelCells, 1));
    // The number of samples that share a column. The label loop steps by the same number, which
    // keeps times and values aligned.
    const std::size_t per = dash::stretchFor(all.size(), columns);
    const std::vector<double> values = dash::stretchPeaks(all, per);
    std::vector<std::string> labels;
    std::string lastMinute;
    for (std::size_t start = 0; start < all.size(); start += per) {
        const std::string minute = minuteText(trends.at(start).at);
        // A time is written only where the minute changes, and never on the first column: starts
        // at 14:05, 14:05 and 14:06 give two blanks and then "14:06". Blanks are pushed too, so
        // that each column keeps its entry.
        labels.push_back(!lastMinute.empty() && minute != lastMinute ? minute : "");
        lastMinute = minute;
    }
    dash::drawChart(canvas, inside, values, labels, format, kPlainStyle, glyphs);
}

}  // namespace quillmoor::live::screen
