// The fleet screen on crafted rows: order, thresholds, summary, keys and the drawn screen.
#include "fleet/screen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "live/screen/styles.hpp"
#include "platform/text/display.hpp"

namespace quillmoor::fleet {
namespace {

using namespace std::chrono_literals;
namespace dash = platform::dash;

// Makes a row without figures, with the one string used as both name and host. The assignment runs
// right to left, so the host takes the moved string and the name is then copied from it. up()
// starts from this row too.
ServerRow down(std::string name, ServerState state, std::string reason = "why") {
    ServerRow r;
    r.name = r.host = std::move(name);
    r.state = state;
    r.reason = std::move(reason);
    return r;
}

// Makes a row that answers and has no cell over a threshold: by default 10 of 100 connections are
// in use. With the maximum at 100, the used count a test passes is also the percentage.
ServerRow up(std::string name, std::int64_t used = 10, std::int64_t max = 100) {
    ServerRow r = down(std::move(name), ServerState::Up, "");
    FleetFigures f;
    f.snapshot.server.version = "15.10 (Debian)";
    f.snapshot.connectionsUsed = used;
    f.snapshot.maxConnections = max;
    // One entry holding the totals, as decodeFleetRow leaves it. The lock-wait case below writes
    // to users[0], which would be out of range without it.
    f.snapshot.users.push_back(monitor::UserStates{});
    f.oldestXidAge = 1000;
    r.figures = f;
    return r;
}

// Turns the indices from displayOrder into names, so the expected orders don't depend on where a
// row stands in the vector.
std::vector<std::string> names(const std::vector<ServerRow>& rows, const SortOrder& order) {
    std::vector<std::string> out;
    for (std::size_t i : displayOrder(rows, order)) out.push_back(rows[i].name);
    return out;
}

TEST(FleetScreen, TroubleComesFirstThenByName) {
    std::vector<ServerRow> rows{up("a"), down("b", ServerState::Refused), up("c", 99, 100),
                                down("d", ServerState::Waiting, ""), down("e", ServerState::Unreadable)};
    // b and e are down, c is in trouble at 99 of 100, and a and d are the rest. A server still
    // waiting for its first answer does not count as down, so d sorts by name beside a.
    EXPECT_EQ(names(rows, {}), (std::vector<std::string>{"b", "e", "c", "a", "d"}));
    // Descending without a column reverses the whole list, both the groups and the names within
    // them.
    EXPECT_EQ(names(rows, {std::nullopt, true}), (std::vector<std::string>{"d", "a", "c", "e", "b"}));
}

TEST(FleetScreen, AColumnSortPutsRowsWithoutTheFigureLastEitherWay) {
    std::vector<ServerRow> rows{up("a", 50), down("b", ServerState::TimedOut), up("c", 20), up("d", 90)};
    // The figures run 20, 50, 90 for c, a, d. b timed out and has none, so it comes last here and
    // in the descending order below.
    EXPECT_EQ(names(rows, {Column::Connections, false}), (std::vector<std::string>{"c", "a", "d", "b"}));
    EXPECT_EQ(names(rows, {Column::Connections, true}), (std::vector<std::string>{"d", "a", "c", "b"}));
    // Each row has a name, so no row is held back at the end and b takes its ordinary place.
    EXPECT_EQ(names(rows, {Column::Name, true}), (std::vector<std::string>{"d", "c", "b", "a"}));
}

// Each case changes one figure of a healthy row and checks both that cell's level and the verdict
// on the whole row.
TEST(FleetScreen, CellsCrossTheSameThresholdsAsTheSingleServerView) {
    struct Case {
        void (*set)(ServerRow&);
        Column column;
        Level level;
    };
    // The pairs pin which side of a limit the limit itself falls on. Connections warn at exactly
    // 80 of 100, while a query of exactly 60 seconds is still normal and 61 warns. A transaction
    // of 600 seconds still warns, and 601 is an alarm.
    const std::vector<Case> cases{
        {[](ServerRow& r) { r.figures->snapshot.connectionsUsed = 79; }, Column::Connections, Level::Normal},
        {[](ServerRow& r) { r.figures->snapshot.connectionsUsed = 80; }, Column::Connections, Level::Warn},
        {[](ServerRow& r) { r.figures->snapshot.connectionsUsed = 95; }, Column::Connections, Level::Alarm},
        {[](ServerRow& r) { r.figures->longestQuerySeconds = 60; }, Column::LongestQuery, Level::Normal},
        {[](ServerRow& r) { r.figures->longestQuerySeconds = 61; }, Column::LongestQuery, Level::Warn},
        {[](ServerRow& r) { r.figures->oldestXactSeconds = 600; }, Column::OldestTransaction, Level::Warn},
        {[](ServerRow& r) { r.figures->oldestXactSeconds = 601; }, Column::OldestTransaction, Level::Alarm},
        {[](ServerRow& r) { r.figures->snapshot.users[0].waitingOnLock = 1; }, Column::Waiting, Level::Alarm},
        {[](ServerRow& r) { r.cacheHitRatio = 0.89; }, Column::CacheHit, Level::Warn},
        {[](ServerRow& r) { r.cacheHitRatio = 0.99; }, Column::CacheHit, Level::Normal},
        {[](ServerRow& r) { r.figures->replicationLagSeconds = 11; }, Column::Lag, Level::Warn},
        {[](ServerRow& r) { r.figures->replicationLagSeconds = 61; }, Column::Lag, Level::Alarm},
        {[](ServerRow& r) { r.figures->oldestXidAge = 250'000'000; }, Column::XidAge, Level::Warn},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // A fresh row for each case, so that a figure set by an earlier one cannot decide the
        // result.
        ServerRow row = up("a");
        cases[i].set(row);
        EXPECT_EQ(cellLevel(row, cases[i].column), cases[i].level) << "case " << i;
        // Holds because the other cells of the row stay normal. It also shows that a warning is
        // enough to put a server in trouble.
        EXPECT_EQ(inTrouble(row), cases[i].level != Level::Normal) << "case " << i;
    }
    // A server that is down has no figures to be in trouble with.
    ServerRow gone = up("a", 99);
    // Only the state changes. The row still carries 99 of 100 connections, an alarm on a server
    // that is up, so the state has to be what rules trouble out.
    gone.state = ServerState::TimedOut;
    EXPECT_FALSE(inTrouble(gone));
}

TEST(FleetScreen, TheSummaryCountsUpDownTroubleAndWaiting) {
    // Trouble overlaps with up: b at 96 of 100 is counted in both, so only up and down add up to
    // the 4 servers. Refused and Unreadable both count as down.
    EXPECT_EQ(summaryLine({up("a"), up("b", 96), down("c", ServerState::Refused),
                           down("d", ServerState::Unreadable)}),
              "4 servers: 2 up, 2 down, 1 in trouble");
    // A waiting server is neither up nor down, which leaves both at 0. A single row also takes the
    // singular "server".
    EXPECT_EQ(summaryLine({down("a", ServerState::Waiting, "")}),
              "1 server: 0 up, 0 down, 0 in trouble, 1 waiting");
}

TEST(FleetScreen, EnterOpensTheSelectedRowAndTheSelectionFollowsItsName) {
    std::vector<ServerRow> rows{up("a"), up("b"), down("c", ServerState::Unreadable)};
    FleetState state;
    // The new state names no row yet, so the selection settles on the first place in the display
    // order and takes its name from there.
    followRows(state, rows);  // c (down) first, then a, b
    EXPECT_EQ(state.selectedName, "c");
    EXPECT_EQ(applyFleetAction(state, FleetAction::Open, rows, 10), std::nullopt);  // nothing to open
    applyFleetAction(state, FleetAction::Down, rows, 10);
    EXPECT_EQ(state.selectedName, "a");
    // The result is an index into the rows, not a place on screen: a is shown second but is
    // rows[0].
    EXPECT_EQ(applyFleetAction(state, FleetAction::Open, rows, 10), std::optional<std::size_t>(0));
    // "a" goes down: it moves to the top and the selection goes with it.
    rows[0].state = ServerState::Refused;
    // The order is now a, c, b. followRows finds a by its name and moves the selection from place
    // 1 to place 0; keeping the place would have selected c.
    followRows(state, rows);
    EXPECT_EQ(state.selected, 0u);
    EXPECT_EQ(applyFleetAction(state, FleetAction::Open, rows, 10), std::optional<std::size_t>(0));
    using platform::term::KeyEvent;
    // Enter and Escape arrive as the characters 0x0d and 0x1b, while the arrows arrive as named
    // keys.
    EXPECT_EQ(fleetActionForKey(KeyEvent::character('\r')), FleetAction::Open);
    EXPECT_EQ(fleetActionForKey(KeyEvent::character(0x1b)), FleetAction::Quit);
    EXPECT_EQ(fleetActionForKey(KeyEvent::named(platform::term::KeyCode::Down)), FleetAction::Down);
    EXPECT_EQ(fleetActionForKey(KeyEvent::character('q', true)), FleetAction::None);  // Alt+q
}

TEST(FleetScreen, TheScreenShowsStatesCountdownsAndTheSelectedReason) {
    // The screen is drawn for a time passed in, so a retry set 23 seconds after it always shows as
    // exactly 23s.
    const Clock::time_point now{};
    ServerRow refused = down("db-2", ServerState::Refused, "Connection refused");
    refused.retryAt = now + 23s;
    std::vector<ServerRow> rows{up("db-1", 97), refused};
    FleetState state;
    followRows(state, rows);
    const auto canvas = drawFleet(rows, state, now, 80, 24, platform::dash::glyphsFor(true));
    const auto lines = canvas.lines();
    EXPECT_NE(lines[0].find("servers"), std::string::npos);
    EXPECT_EQ(lines[1].rfind("2 servers: 1 up, 1 down, 1 in trouble", 0), 0u) << lines[1];
    EXPECT_NE(lines[2].find("server"), std::string::npos);
    EXPECT_NE(lines[2].find("conns"), std::string::npos);
    EXPECT_NE(lines[3].find("db-2"), std::string::npos) << "the server that is down comes first";
    EXPECT_NE(lines[3].find("refused 23s"), std::string::npos) << lines[3];
    EXPECT_NE(lines[4].find("97/100"), std::string::npos) << lines[4];
    // The line describes the selected row, which is db-2 because followRows chose the first in
    // display order.
    EXPECT_EQ(lines[22].rfind("db-2: refused: Connection refused (next try in 23s)", 0), 0u) << lines[22];
    // The state cell of the down row is red; the crowded connections cell is red as well.
    const int stateX = static_cast<int>(lines[3].find("refused"));
    EXPECT_EQ(canvas.at(stateX, 3).style.fg, live::screen::kAlarmStyle.fg);
    const int connsX = static_cast<int>(lines[4].find("97/100"));
    EXPECT_EQ(canvas.at(connsX, 4).style.fg, live::screen::kAlarmStyle.fg);
}

// An hour of connections, one answer a minute: quiet at 10, one minute at 90 half an hour ago,
// the last ten minutes climbing to 50.
ServerRow withHistory(std::string name) {
    ServerRow r = up(std::move(name), 50);
    const double start = 1'800'000'000;
    for (int m = 0; m < 60; ++m) {
        SparkValues v;
        // Only the first figure, the connections, gets values. The others are NaN, so they don't
        // pass for measured zeros.
        v.fill(std::nan(""));
        // Minute 30 gives 90, minute 50 gives 10 and minute 59 gives 10 + 4 * 9 = 46.
        v[0] = m == 30 ? 90 : m >= 50 ? 10 + 4 * (m - 50) : 10;
        r.history.add(start + 60 * m, v);
    }
    return r;
}

TEST(FleetScreen, TheSparklineColumnShowsTheHourWithItsPeakAt80x24) {
    const Clock::time_point now{};
    std::vector<ServerRow> rows{withHistory("db-1"), up("db-2"), down("db-3", ServerState::Refused)};
    FleetState state;
    followRows(state, rows);
    const auto plain = drawFleet(rows, state, now, 80, 24, dash::glyphsFor(true)).lines();
    // Off unless asked for: the rows' history changes nothing on screen.
    std::vector<ServerRow> bare{up("db-1", 50), up("db-2"), down("db-3", ServerState::Refused)};
    // The bare rows have the same figures and differ only in having no history, so the screens can
    // be compared whole.
    EXPECT_EQ(plain, drawFleet(bare, state, now, 80, 24, dash::glyphsFor(true)).lines());

    applyFleetAction(state, fleetActionForKey(platform::term::KeyEvent::character('t')), rows, 10);
    ASSERT_EQ(state.spark, std::optional<std::size_t>(0));
    struct Case {
        bool unicode;
        std::string spark;  // db-1's cells: five minutes each, the peak of each
    };
    // Twelve cells cover the hour. The seventh spans minutes 30 to 34 and shows the 90, and the
    // last two show the peaks 26 (minute 54) and 46 (minute 59).
    for (const Case& c : {Case{true, "▁▁▁▁▁▁█▁▁▁▂▄"}, Case{false, "______#___.~"}}) {
        const auto canvas = drawFleet(rows, state, now, 80, 24, dash::glyphsFor(c.unicode));
        const auto lines = canvas.lines();
        std::string all;
        for (const auto& line : lines) all += line + "\n";
        SCOPED_TRACE(all);
        EXPECT_NE(lines[2].find("conns 1h"), std::string::npos);
        // The figures that matter most stay on the row beside it.
        for (const char* header : {"server", "state", "conns", "act", "iit", "wait", "query"})
            EXPECT_NE(lines[2].find(header), std::string::npos) << header;
        // The row is found by its leading name because db-3 is down and sorts above it.
        const auto row = std::find_if(lines.begin(), lines.end(),
                                      [](const std::string& l) { return l.rfind("db-1", 0) == 0; });
        ASSERT_NE(row, lines.end());
        EXPECT_NE(row->find(c.spark), std::string::npos) << *row;
        EXPECT_NE(row->find("50/100"), std::string::npos) << *row;
        // Measured in screen cells, since each block character takes three bytes in UTF-8.
        for (const auto& line : lines) EXPECT_LE(platform::text::textCells(line), 80);
        if (!c.unicode) {
            // The bytes are read as unsigned: where char is signed, those of a multibyte character
            // would be negative and pass the comparison.
            for (const auto& line : lines)
                for (unsigned char ch : line) EXPECT_LT(ch, 0x80) << line;
        }
        // A server without history yet, and one that is down, leave the column blank.
        const auto db2 = std::find_if(lines.begin(), lines.end(),
                                      [](const std::string& l) { return l.rfind("db-2", 0) == 0; });
        ASSERT_NE(db2, lines.end());
        // Looks for the lowest bar, which a flat line of zeros drawn in place of a blank would
        // show.
        EXPECT_EQ(db2->find(c.unicode ? "▁" : "_"), std::string::npos) << *db2;
    }
}

TEST(FleetScreen, TheSparklineKeysStepThroughTheFiguresAndTheStyles) {
    std::vector<ServerRow> rows{withHistory("db-1")};
    FleetState state;
    using platform::term::KeyEvent;
    // Goes through the key mapping as well as the action, so both are tested together.
    const auto press = [&](char32_t key) {
        applyFleetAction(state, fleetActionForKey(KeyEvent::character(key)), rows, 10);
    };
    // Bounded by the list itself, so a figure added to kSparkFigures is stepped through too. The
    // first press goes from none to index 0.
    for (std::size_t i = 0; i < kSparkFigures.size(); ++i) {
        press('t');
        ASSERT_EQ(state.spark, std::optional<std::size_t>(i));
        const auto lines = drawFleet(rows, state, {}, 80, 24, dash::glyphsFor(true)).lines();
        EXPECT_NE(lines[2].find(std::string(record::figureLabel(kSparkFigures[i])) + " 1h"),
                  std::string::npos)
            << lines[2];
    }
    press('t');
    EXPECT_FALSE(state.spark);  // after the last: none
    // Brings the column back, as the braille style would otherwise have nothing to draw.
    press('t');
    press('b');
    EXPECT_EQ(state.sparkStyle, dash::SparkStyle::Braille);
    // Braille holds two values a cell: three minutes a value, the whole hour in ten cells.
    const auto lines = drawFleet(rows, state, {}, 80, 24, dash::glyphsFor(true)).lines();
    // Two blank cells pad the ten to the column's twelve. Minute 30 falls in value 10 counting
    // from 0, the left half of the sixth drawn cell, so only that side is tall.
    EXPECT_NE(lines[3].find("⠀⠀⣀⣀⣀⣀⣀⣇⣀⣀⣀⣤"), std::string::npos) << lines[3];
    press('b');
    EXPECT_EQ(state.sparkStyle, dash::SparkStyle::Blocks);
}

}  // namespace
}  // namespace quillmoor::fleet
