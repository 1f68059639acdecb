// Tests of the live view's screen on crafted samples: every panel at 80x24, a readable 40x12,
// the disk tab's rates, the boxes over the panels, and text from the server kept inert.
#include "live/screen/panels.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <limits>

#include "live/screen/format.hpp"
#include "live/screen/sessions_tab.hpp"
#include "live/screen/styles.hpp"
#include "platform/dash/glyphs.hpp"
#include "platform/text/display.hpp"

namespace quillmoor::live::screen {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace dash = platform::dash;
using namespace std::chrono_literals;

// A fixed time stands in for the clock. drawLive reads the time from its inputs, so ages and
// countdowns come out the same on each run.
const auto kNow = std::chrono::system_clock::from_time_t(1'800'000'000);

// Builds a session of the "shop" database with a fixed client address. Naming blockers also gives
// it a lock wait, so a blocked session is consistent without each test setting both.
monitor::Backend backend(std::int64_t pid, std::string user, std::string state, double seconds,
                         std::string query, std::vector<std::int64_t> blockedBy = {}) {
    monitor::Backend b;
    b.pid = pid;
    b.user = std::move(user);
    b.database = "shop";
    b.client = "10.0.0.7";
    b.clientPort = 53122;
    b.state = std::move(state);
    b.durationSeconds = seconds;
    b.query = std::move(query);
    b.blockedBy = std::move(blockedBy);
    if (!b.blockedBy.empty()) {
        b.waitEventType = "Lock";
        b.waitEvent = "transactionid";
    }
    return b;
}

// The sample most tests start from, and its numbers agree with each other: the users' counts add
// up to 9 + 2 + 1 = 12, the connections in use. Tests change their own copy, so a new value here
// can shift expectations all over the file.
monitor::Snapshot busy() {
    monitor::Snapshot s;
    // One second old is well inside the 6 s that a 2 s refresh allows, so the header shows no age
    // unless a test asks for it.
    s.takenAt = kNow - 1s;
    s.tookFor = 3400us;
    s.serverEpochSeconds = 1000;
    // The uptime is spelled out as 3 days, 4 hours and 5 minutes to match "up 3d 04:05", and
    // 7,969,177 bytes are just about 7.6 MiB.
    s.server = {"15.10", 3 * 86400 + 4 * 3600 + 5 * 60, false, 7'969'177, true, "shop", "watcher"};
    s.connectionsUsed = 12;
    s.maxConnections = 100;
    s.users = {{"app", 2, 5, 1, 1, 0}, {"report", 1, 1, 0, 0, 0}, {"watcher", 1, 0, 0, 0, 0}};
    // The durations run 905, 75, 12.5 and 0 seconds, so the longest-first order of the table
    // equals the order here. Tests rely on this when they change backends[0] and then open the
    // first row's box.
    s.backends = {
        backend(4242, "app", "idle in transaction", 905, "update orders set paid = true where id = 7"),
        backend(4243, "app", "active", 75, "update orders set paid = false where id = 7", {4242}),
        backend(5100, "report", "active", 12.5, "select count(*) from orders"),
        backend(5200, "watcher", "active", 0, "select ... from pg_stat_activity"),
    };
    return s;
}

// Keeps the pointer and copies nothing, so the snapshot must outlive the inputs. Errors, trends,
// replay and disk figures stay at their defaults until a test sets them.
LiveInputs inputs(const monitor::Snapshot* current) {
    LiveInputs in;
    in.host = "/run/pg";
    in.database = "shop";
    in.user = "watcher";
    in.current = current;
    in.now = kNow;
    in.nextSampleIn = 1s;
    return in;
}

// Joins the rows with newlines, so a searched text has to stand within one row. Styles are lost
// here; tests of colour or weight look at canvas.at instead.
std::string screenText(const dash::Canvas& c) {
    std::string out;
    for (const auto& line : c.lines()) out += line + "\n";
    return out;
}

// Shows the screen when asked to (QM_SHOW_SCREENS=1), for captures.
void show(const dash::Canvas& c) {
    if (std::getenv("QM_SHOW_SCREENS")) std::cout << screenText(c);
}

// At 80 columns and 24 rows the layout is the roomy one: the header sits in its "identification"
// box and spells out "PostgreSQL", where the compact form says "PG".
TEST(LivePanels, At80x24EveryPanelOfTheSessionsTabShows) {
    const auto snap = busy();
    ViewState state;
    const auto canvas = drawLive(inputs(&snap), state, 80, 24, dash::unicodeGlyphs());
    show(canvas);
    const auto lines = canvas.lines();
    ASSERT_EQ(lines.size(), 24u);
    const std::string all = screenText(canvas);
    EXPECT_THAT(lines[0], HasSubstr("sessions"));
    EXPECT_THAT(lines[0], HasSubstr("disk"));
    EXPECT_THAT(lines[0], HasSubstr("refresh 2s"));
    EXPECT_THAT(all, HasSubstr("identification"));
    EXPECT_THAT(all, HasSubstr("host /run/pg  db shop  user watcher"));
    EXPECT_THAT(all, HasSubstr("PostgreSQL 15.10 primary"));
    EXPECT_THAT(all, HasSubstr("up 3d 04:05"));
    EXPECT_THAT(all, HasSubstr("size 7.6 MiB"));
    EXPECT_THAT(all, HasSubstr("took 3 ms"));
    EXPECT_THAT(all, HasSubstr("Limit"));
    EXPECT_THAT(all, HasSubstr("12/100 12%"));
    EXPECT_THAT(all, HasSubstr("Current"));
    EXPECT_THAT(all, HasSubstr("9 a2 i5 t1 w1"));
    EXPECT_THAT(all, HasSubstr("report"));
    EXPECT_THAT(all, HasSubstr("Query  4 not idle"));
    // Longest first, with the blocker's pid on the blocked session's row.
    const auto first = all.find("4242"), blocked = all.find("4243");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(blocked, std::string::npos);
    EXPECT_LT(first, blocked);
    bool blockerShown = false;
    // The blocker's pid has to be on the same row as 4243. A search of the whole screen would pass
    // anyway, since 4242 has a row of its own.
    for (const auto& line : lines)
        if (line.find(" 4243 ") != std::string::npos) blockerShown = line.find("4242") != std::string::npos;
    EXPECT_TRUE(blockerShown) << all;
    EXPECT_THAT(all, HasSubstr("15m05s"));
    EXPECT_THAT(all, HasSubstr("idle tx"));
    EXPECT_THAT(lines[23], HasSubstr("q quit"));
}

// Below the roomy size the header shortens to "PG" and the status row to "? keys  q quit", the
// text hintsFor picks under 60 columns.
TEST(LivePanels, At40x12ThePanelsStackAndStayReadable) {
    const auto snap = busy();
    ViewState state;
    const auto canvas = drawLive(inputs(&snap), state, 40, 12, dash::unicodeGlyphs());
    show(canvas);
    const auto lines = canvas.lines();
    ASSERT_EQ(lines.size(), 12u);
    const std::string all = screenText(canvas);
    EXPECT_THAT(lines[0], HasSubstr("sessions"));
    EXPECT_THAT(all, HasSubstr("PG 15.10 primary"));
    EXPECT_THAT(all, HasSubstr("12/100"));
    EXPECT_THAT(all, HasSubstr("app"));
    EXPECT_THAT(all, HasSubstr("4243"));
    EXPECT_THAT(all, HasSubstr("? keys"));
    // Without a frame just the header row comes off the table's height, so 4 rows of sessions are
    // left for the page keys.
    EXPECT_EQ(queryRows(40, 12), 4u);
}

}  // namespace
}  // namespace quillmoor::live::screen

namespace quillmoor::live::screen {
namespace {

// Adds disk figures to the busy sample. `epoch` sets the server's clock, which gives the rates
// their time span, while takenAt stays the same for each sample made here.
monitor::Snapshot withDisk(double epoch, std::int64_t mainBytes, std::int64_t commits, std::int64_t hits,
                           std::int64_t reads) {
    monitor::Snapshot s = busy();
    s.serverEpochSeconds = epoch;
    // The second database has its last field false, which stands for a size that may not be read.
    // Its zeros must therefore not reach the screen as figures.
    s.databases = std::vector<monitor::DatabaseStat>{{"shop", mainBytes, commits, hits, reads, true},
                                                     {"hidden", 0, 0, 0, 0, false}};
    s.tables = std::vector<monitor::TableStat>{{"public.orders", 5 << 20, 4 << 20, 1 << 20, 120000},
                                               {"public.empty", 8192, 0, 8192, -1}};
    return s;
}

// The samples are chosen so that a wrong pair would show. From `before` to `latest` the commits go
// 200 to 260 in 60 s, or 1.0/s; from `first` they would give 160 in 120 s, or 1.3/s. The cache has
// 990 hits and 10 reads there, 99%, against about 95% from `first`.
TEST(LivePanels, TheDiskTabShowsSizesGrowthCommitsAndCacheHitsFromThreeSamples) {
    const auto first = withDisk(1000, 10 << 20, 100, 900, 100);
    const auto before = withDisk(1060, 11 << 20, 200, 1900, 200);
    const auto latest = withDisk(1120, 12 << 20, 260, 2890, 210);
    auto in = inputs(&latest);
    in.disk = &latest;
    in.diskBefore = &before;
    in.diskFirst = &first;
    ViewState state;
    state.tab = LiveTab::Disk;
    const auto canvas = drawLive(in, state, 80, 24, dash::unicodeGlyphs());
    show(canvas);
    const std::string all = screenText(canvas);
    EXPECT_THAT(all, HasSubstr("Databases by size"));
    EXPECT_THAT(all, HasSubstr("Largest tables of shop"));
    std::string shop, hidden, orders;
    for (const auto& line : canvas.lines()) {
        // Asking for "MiB" on the same line picks the database's row. The header's "db shop" and
        // the title "Largest tables of shop" also hold the name, but no size.
        if (line.find("shop ") != std::string::npos && line.find("MiB") != std::string::npos) shop = line;
        if (line.find("hidden") != std::string::npos) hidden = line;
        if (line.find("public.orders") != std::string::npos) orders = line;
    }
    // 2 MiB over two minutes; 60 commits in 60 s; 990 of 1000 blocks from the cache.
    EXPECT_THAT(shop, HasSubstr("12.0 MiB"));
    EXPECT_THAT(shop, HasSubstr("+1.0 MiB/min"));
    EXPECT_THAT(shop, HasSubstr("1.0/s"));
    EXPECT_THAT(shop, HasSubstr("99%"));
    EXPECT_THAT(hidden, HasSubstr(" - "));  // a size the role may not read is not shown as 0
    EXPECT_THAT(orders, HasSubstr("5.0 MiB"));
    EXPECT_THAT(orders, HasSubstr("120000"));
    // Not a panel of the sessions tab.
    EXPECT_THAT(all, Not(HasSubstr("Limit")));
}

// Covers two early stages: no disk sample at all, and a single one. One sample has a size but
// nothing to compare it with, so the growth, commit and cache columns each show a dash.
TEST(LivePanels, BeforeTheDiskFiguresCameTheTabSaysSoAndRatesNeedTwoSamples) {
    const auto snap = busy();
    ViewState state;
    state.tab = LiveTab::Disk;
    EXPECT_THAT(screenText(drawLive(inputs(&snap), state, 80, 24, dash::unicodeGlyphs())),
                HasSubstr("sampling the disk figures..."));
    const auto only = withDisk(1000, 1 << 20, 5, 10, 0);
    auto in = inputs(&only);
    in.disk = &only;
    in.diskFirst = &only;
    std::string shop;
    for (const auto& line : drawLive(in, state, 80, 24, dash::unicodeGlyphs()).lines())
        if (line.find("shop ") != std::string::npos && line.find("MiB") != std::string::npos) shop = line;
    EXPECT_THAT(shop, ::testing::ContainsRegex("1.0 MiB +- +- +-"));
}

// The reason for giving up shows as long as there are no disk figures. Once in.disk is set it
// wins, even though diskGivenUp is still filled in.
TEST(LivePanels, DiskFiguresGivenUpSayWhyUntilSomeCome) {
    auto snap = busy();
    auto in = inputs(&snap);
    in.diskGivenUp = "timed out after 2000 ms";
    ViewState state;
    state.tab = LiveTab::Disk;
    EXPECT_THAT(screenText(drawLive(in, state, 100, 24, dash::unicodeGlyphs())),
                HasSubstr("disk figures given up, tried again shortly: timed out after 2000 ms"));
    // Figures that came earlier are shown still.
    const auto sized = withDisk(1000, 1 << 20, 5, 10, 0);
    in.disk = &sized;
    const std::string shown = screenText(drawLive(in, state, 100, 24, dash::unicodeGlyphs()));
    EXPECT_THAT(shown, Not(HasSubstr("given up")));
    EXPECT_THAT(shown, HasSubstr("Databases by size"));
}

TEST(LivePanels, ServerTextIsShownAsTextWithItsControlsVisible) {
    auto snap = busy();
    // The text holds a sequence that would set the terminal's title, one that would clear the
    // screen, and a byte that is not valid UTF-8. A hex escape in C++ runs as far as hex digits
    // follow, so the characters after each one here are chosen to end it.
    snap.backends[0].query = "select '\x1b]0;title\x07' \x1b[2J \xff";
    snap.backends[0].user = "ev\x1bil";
    ViewState state;
    // The state has to follow the snapshot first, as this is what gives it a selection for
    // ShowQuery to open.
    followSnapshot(state, snap, queryRows(120, 30));
    const auto canvas = drawLive(inputs(&snap), state, 120, 30, dash::unicodeGlyphs());
    const std::string all = screenText(canvas);
    EXPECT_THAT(all, Not(HasSubstr("\x1b")));
    EXPECT_THAT(all, Not(HasSubstr("\x07")));
    EXPECT_THAT(all, HasSubstr("ev\\x1bil"));
    EXPECT_THAT(all, HasSubstr("select '\\x1b]0;title\\x07'"));

    // The box draws the same text by another path, through its title and the text viewer, so the
    // escaping is checked there again.
    applyAction(state, Action::ShowQuery, &snap, queryRows(120, 30));
    const std::string box = screenText(drawLive(inputs(&snap), state, 120, 30, dash::unicodeGlyphs()));
    EXPECT_THAT(box, HasSubstr("query of pid 4242 (user ev\\x1bil)"));
    EXPECT_THAT(box, HasSubstr("\\x1b]0;title\\x07"));
    EXPECT_THAT(box, Not(HasSubstr("\x1b")));
}

// Down moves from 4242, the longest running, to 4243, so the question must name the selected
// session and not just the first.
TEST(LivePanels, TheQuestionNamesThePidAndTheUserAndTheHelpListsTheKeys) {
    const auto snap = busy();
    ViewState state;
    followSnapshot(state, snap, 5);
    applyAction(state, Action::Down, &snap, 5);
    applyAction(state, Action::AskTerminate, &snap, 5);
    std::string all = screenText(drawLive(inputs(&snap), state, 80, 24, dash::unicodeGlyphs()));
    EXPECT_THAT(all, HasSubstr("Terminate the backend pid 4243 (user app)?"));
    EXPECT_THAT(all, HasSubstr("y / n"));
    // Resetting the modal closes the question without answering it, so that Help can open next on
    // the same state.
    state.modal = Modal{};
    applyAction(state, Action::Help, &snap, 5);
    all = screenText(drawLive(inputs(&snap), state, 80, 24, dash::unicodeGlyphs()));
    EXPECT_THAT(all, Not(HasSubstr("q, Esc")));  // Escape no longer leaves
    // All these keys have to be visible without scrolling, so this also holds the order of the
    // lines in helpText.
    for (const char* key :
         {"q, Ctrl-C", "Esc ", "Tab, Shift-Tab", "PgUp, PgDn", "Space", "+ / -", "K ", "Ctrl-Z"})
        EXPECT_THAT(all, HasSubstr(key));
}

TEST(LivePanels, AFailedSampleKeepsTheFiguresWithTheirAgeTheErrorAndTheCountdown) {
    const auto snap = busy();
    auto in = inputs(&snap);
    // 14 s is past the 6 s limit, and the error alone would mark the figures stale too. Row 3 is
    // the header's second line: the tab bar is row 0, the box's top edge row 1 and the names row
    // 2.
    in.now = snap.takenAt + std::chrono::seconds(14);
    in.error = "connection to server failed: No such file or directory";
    in.nextSampleIn = std::chrono::seconds(3);
    ViewState state;
    const auto canvas = drawLive(in, state, 80, 24, dash::unicodeGlyphs());
    const auto lines = canvas.lines();
    EXPECT_THAT(lines[3], HasSubstr("data 14s old"));
    EXPECT_THAT(lines[23], HasSubstr("server: connection to server failed"));
    EXPECT_THAT(lines[23], HasSubstr("retry in 3s"));
    EXPECT_THAT(lines[23], Not(HasSubstr("r now")));
    EXPECT_THAT(screenText(canvas), HasSubstr("12/100"));  // the last figures stay

    // The hint depends on backingOff, not on the length of the wait: the 3 s wait above does
    // without it because the flag was unset.
    in.backingOff = true;  // a long wait says how to cut it short
    in.nextSampleIn = std::chrono::seconds(32);
    EXPECT_THAT(drawLive(in, state, 80, 24, dash::unicodeGlyphs()).lines()[23],
                HasSubstr("retry in 32s, r now"));
    in.backingOff = false;

    // With no sample the error still counts, so the header says "no sample yet" rather than that
    // it is waiting for the first one.
    in.current = nullptr;  // nothing came yet: the profile's names, and the error
    const auto empty = drawLive(in, state, 80, 24, dash::unicodeGlyphs()).lines();
    EXPECT_THAT(empty[2], HasSubstr("host /run/pg  db shop  user watcher"));
    EXPECT_THAT(empty[3], HasSubstr("no sample yet"));
}

TEST(LivePanels, WithoutUtf8TheFramesAndBarsArePlainAscii) {
    const auto snap = busy();
    ViewState state;
    const auto canvas = drawLive(inputs(&snap), state, 80, 24, dash::asciiGlyphs());
    show(canvas);
    // The bytes are read as unsigned char, because a plain char may be signed. A byte of 0x80 or
    // above would then be negative and pass the comparison.
    for (const auto& line : canvas.lines())
        for (unsigned char c : line) EXPECT_LT(c, 0x80) << line;
    EXPECT_THAT(canvas.lines()[1], ::testing::StartsWith("+identification"));
}

// The order of the names is part of the check, since drawTabs turns the tab's enum value straight
// into a position in the bar.
TEST(LivePanels, EveryTabIsNamedInOrderAndTheActiveTabFollowsTheState) {
    const auto snap = busy();
    ViewState state;
    state.tab = LiveTab::Disk;
    const auto canvas = drawLive(inputs(&snap), state, 80, 24, dash::unicodeGlyphs());
    const std::string bar = canvas.lines()[0];
    EXPECT_EQ(bar.find("sessions"), 1u);
    EXPECT_THAT(bar, HasSubstr("sessions │ disk │ locks │ activity │ replication"));
    // find counts bytes while canvas.at counts cells. One separator stands before "disk", and it
    // has two bytes more than cells, hence the 2 taken off.
    const auto disk = static_cast<int>(bar.find("disk")) - 2;  // "│" takes three bytes, one cell
    EXPECT_EQ(canvas.at(disk, 0).glyph, "d");
    EXPECT_TRUE(canvas.at(disk, 0).style.bold);
    EXPECT_FALSE(canvas.at(1, 0).style.bold);
}

}  // namespace
}  // namespace quillmoor::live::screen

namespace quillmoor::live::screen {
namespace {

// Covers sizes from nothing to a large screen, with 59 and 60 columns on both sides of the width
// where the hints change. The help box is open too, so a box larger than the canvas is drawn as
// well. queryRows must stay at 1 or more even for 0x0.
TEST(LivePanels, AnySizeDownToNothingIsDrawnInsideTheCanvas) {
    const auto snap = busy();
    for (auto [w, h] : {std::pair{0, 0}, {1, 1}, {10, 3}, {39, 11}, {59, 19}, {60, 20}, {200, 60}}) {
        for (auto tab : {LiveTab::Sessions, LiveTab::Disk}) {
            ViewState state;
            state.tab = tab;
            state.modal = Modal{ModalKind::Help, 0, "", "", false};
            const auto canvas = drawLive(inputs(&snap), state, w, h, dash::unicodeGlyphs());
            EXPECT_EQ(canvas.width(), w);
            EXPECT_EQ(canvas.height(), h);
            EXPECT_GE(queryRows(w, h), 1u);
        }
    }
}

}  // namespace
}  // namespace quillmoor::live::screen

namespace quillmoor::live::screen {
namespace {

TEST(LivePanels, ALongQueryScrollsInItsBoxAndTheSelectionStaysPut) {
    auto snap = busy();
    std::string query = "select";
    for (int i = 1; i <= 60; ++i) query += "\n  column_" + std::to_string(i) + ",";
    // The query is 62 lines long: "select", 60 columns and the last one. That is far more than the
    // box can show on 24 rows.
    query += "\n  last_one from wide";
    snap.backends[0].query = query;
    ViewState state;
    followSnapshot(state, snap, queryRows(80, 24));
    applyAction(state, Action::ShowQuery, &snap, queryRows(80, 24));
    ModalShown shown;
    std::string screen = screenText(drawLive(inputs(&snap), state, 80, 24, dash::unicodeGlyphs(), &shown));
    // The session's fields (seven lines), its locks' line, a blank and "query:" come first.
    const std::size_t lines = 62u + 10u;
    // 62 lines of query and 10 before it make 72, so this fails when a field is added to the
    // session's details or removed from them.
    EXPECT_EQ(shown.lines, lines);
    ASSERT_GT(shown.visible, 5u);
    ASSERT_LT(shown.visible, lines);
    // The comma matters: without it "column_1" would also match "column_10" and its neighbours,
    // and the check after End could not tell that the top has scrolled away.
    EXPECT_THAT(screen, HasSubstr("column_1,"));
    EXPECT_THAT(screen, Not(HasSubstr("last_one")));
    // drawLive takes the state as const, so the caller has to hand the measures back. The
    // scrolling keys need them to know where the end is and how far a page goes.
    state.modalLines = shown.lines;
    state.modalVisible = shown.visible;

    applyAction(state, Action::End, &snap, queryRows(80, 24));
    // The last position puts the final line at the bottom of the box, so the view stays full
    // instead of running past the text.
    EXPECT_EQ(state.modalTop, lines - shown.visible);
    screen = screenText(drawLive(inputs(&snap), state, 80, 24, dash::unicodeGlyphs(), &shown));
    EXPECT_THAT(screen, HasSubstr("last_one from wide"));
    EXPECT_THAT(screen, Not(HasSubstr("column_1,")));
    applyAction(state, Action::Down, &snap, queryRows(80, 24));  // already at the end
    EXPECT_EQ(state.modalTop, lines - shown.visible);
    applyAction(state, Action::PageUp, &snap, queryRows(80, 24));
    // A page is as many lines as the box shows, so going up from the end leaves the top at the
    // line count less two pages.
    EXPECT_EQ(state.modalTop, lines - 2 * shown.visible);
    applyAction(state, Action::Home, &snap, queryRows(80, 24));
    EXPECT_EQ(state.modalTop, 0u);
    // While a box is open the movement keys belong to it. After Back the same Down key moves the
    // table's selection again.
    EXPECT_EQ(state.selected, 0u);  // the table's selection did not move meanwhile

    applyAction(state, Action::Back, &snap, queryRows(80, 24));
    applyAction(state, Action::Down, &snap, queryRows(80, 24));
    EXPECT_EQ(state.selected, 1u);
    applyAction(state, Action::ShowQuery, &snap, queryRows(80, 24));
    EXPECT_EQ(state.modalTop, 0u);  // a box opens at its top
}

TEST(LivePanels, TheHeaderSaysHowTheConnectionReachedTheServer) {
    const auto snap = busy();
    ViewState state;
    auto in = inputs(&snap);
    in.link = "TLSv1.3 verified";
    EXPECT_THAT(screenText(drawLive(in, state, 100, 30, dash::unicodeGlyphs())),
                HasSubstr("host /run/pg  db shop  user watcher  (TLSv1.3 verified)"));
    // The compact line would need 50 cells for the names and this link, so at 40 columns its tail
    // is cut. The test looks just at the start, which tells the reader that the connection is not
    // encrypted.
    in.link = "not encrypted, via a pooler";
    EXPECT_THAT(screenText(drawLive(in, state, 40, 12, dash::unicodeGlyphs())),
                HasSubstr("/run/pg shop watcher (not encrypted"));
}

}  // namespace
}  // namespace quillmoor::live::screen

namespace quillmoor::live::screen {
namespace {

// Returns the first line holding the needle, or an empty string when there is none. An empty line
// satisfies a Not(HasSubstr), so such a check says something only when the row is known to be
// there.
std::string lineWith(const dash::Canvas& c, const std::string& needle) {
    for (const auto& line : c.lines())
        if (line.find(needle) != std::string::npos) return line;
    return "";
}

// The user's counts 200, 40, 4, 2 and 1 add up to the 247 connections in use. 247 of 250 is 98.8%,
// shown as 98%, so the share is rounded down and does not claim more than is used.
TEST(LivePanels, TheGaugeCountsWhatTheStateLinesAddUpToAndSaysWhatSuperusersKeep) {
    auto snap = busy();
    snap.connectionsUsed = 247;
    snap.maxConnections = 250;
    snap.superuserReserved = 3;
    snap.users = {{"app", 200, 40, 4, 2, 1}};
    const auto canvas = drawLive(inputs(&snap), ViewState{}, 80, 24, dash::unicodeGlyphs());
    show(canvas);
    const std::string all = screenText(canvas);
    EXPECT_THAT(all, HasSubstr("247/250 98%"));
    EXPECT_THAT(all, HasSubstr("active 200  idle 40"));
    EXPECT_THAT(all, HasSubstr("idle in tx 4  lock 2"));
    EXPECT_THAT(all, HasSubstr("other 1  3 for superusers"));
}

// Added in 64 bits the two active counts would wrap to -2, so the sum has to stop at the largest
// value. The idle figure is matched by its first digits because the panel may cut the rest.
TEST(LivePanels, CountsNearTheLargestIntegerAreShownHeldAtItInsteadOfWrapped) {
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    auto snap = busy();
    snap.users = {{"a", most, 0, 0, 0, 0}, {"b", most, most, 1, 1, 1}};
    const std::string all = screenText(drawLive(inputs(&snap), ViewState{}, 100, 30, dash::unicodeGlyphs()));
    EXPECT_THAT(all, HasSubstr("active " + std::to_string(most) + "  idle 9223"));
    EXPECT_THAT(all, Not(HasSubstr("-9223372036854775")));
}

TEST(LivePanels, BlockersAreWholeDistinctPidsAsManyAsFitThenACount) {
    struct Case {
        std::vector<std::int64_t> pids;
        int cells;
        std::string shown;
    };
    // The widths sit on the edges. Two five-digit pids and a comma need 11 cells, so at 10 the
    // second becomes "+1". "1641,1642 +1" fills its 12 exactly. A pid too wide for the column
    // turns into a count rather than a part of its digits, which could be read as another pid.
    const std::vector<Case> cases = {
        {{}, 8, ""},
        {{4242}, 8, "4242"},
        {{29500, 29498}, 11, "29500,29498"},
        {{29500, 29498}, 10, "29500 +1"},
        {{1641, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, 8, "1641 +13"},
        {{1641, 1642, 1643}, 12, "1641,1642 +1"},
        {{123456789}, 6, "+1"},
    };
    for (const Case& c : cases) EXPECT_EQ(blockersText(c.pids, c.cells), c.shown) << c.shown;

    auto snap = busy();
    snap.backends[1].blockedBy = {1641};
    // With 1641 this makes 14 blockers. The first three widths show one pid and "+13"; the wide
    // screen has room for three and counts the other 11.
    for (std::int64_t pid = 20001; pid <= 20013; ++pid) snap.backends[1].blockedBy.push_back(pid);
    for (int width : {40, 80, 100}) {
        const std::string row =
            lineWith(drawLive(inputs(&snap), ViewState{}, width, 24, dash::unicodeGlyphs()), "4243 ");
        EXPECT_THAT(row, HasSubstr("1641 +13")) << width << ": " << row;
    }
    const std::string wide =
        lineWith(drawLive(inputs(&snap), ViewState{}, 160, 30, dash::unicodeGlyphs()), "4243 ");
    EXPECT_THAT(wide, HasSubstr("1641,20001,20002 +11")) << wide;
}

// The new blocker is idle, which would normally keep it off the list, but it holds up 4243 and so
// must show. The title counts it apart from the four that are not idle.
TEST(LivePanels, AnIdleBlockerIsListedAndTheTitleCountsItApart) {
    auto snap = busy();
    snap.backends.push_back(backend(61, "app", "idle", 30, "select pg_advisory_lock(1)"));
    // Replaces 4242 as the blocker, so the idle session alone accounts for "1 idle blocking".
    snap.backends[1].blockedBy = {61};
    const auto canvas = drawLive(inputs(&snap), ViewState{}, 80, 24, dash::unicodeGlyphs());
    EXPECT_THAT(screenText(canvas), HasSubstr("Query  4 not idle, 1 idle blocking"));
    EXPECT_THAT(lineWith(canvas, "   61 "), HasSubstr("idle"));
}

// Background processes such as autovacuum have no user. The brackets around the type keep it from
// being read as a role's name.
TEST(LivePanels, ABackendWithoutAUserIsNamedByItsType) {
    auto snap = busy();
    auto vacuum = backend(77, "", "active", 30, "autovacuum: VACUUM public.orders");
    vacuum.backendType = "autovacuum worker";
    snap.backends.push_back(vacuum);
    const std::string row =
        lineWith(drawLive(inputs(&snap), ViewState{}, 200, 30, dash::unicodeGlyphs()), "   77 ");
    EXPECT_THAT(row, HasSubstr("[autovacuum worker]"));
    EXPECT_THAT(row, HasSubstr("autovacuum: VACUUM"));
}

TEST(LivePanels, UsersPastThePanelsRowsAreCounted) {
    auto snap = busy();
    snap.users.clear();
    // User i has i + 1 sessions. Three users fit above the counting line, so users 4 to 7 are
    // summed up: 5 + 6 + 7 + 8 = 26 sessions.
    for (int i = 1; i <= 7; ++i) snap.users.push_back({"user" + std::to_string(i), 1, i, 0, 0, 0});
    // 80x24: four rows of users in the box.
    const std::string all = screenText(drawLive(inputs(&snap), ViewState{}, 80, 24, dash::unicodeGlyphs()));
    EXPECT_THAT(all, HasSubstr("user3"));
    EXPECT_THAT(all, Not(HasSubstr("user4 ")));
    EXPECT_THAT(all, HasSubstr("+4 more users (26 sessions)"));
    // Stacked at 40x12 too.
    EXPECT_THAT(screenText(drawLive(inputs(&snap), ViewState{}, 40, 12, dash::unicodeGlyphs())),
                HasSubstr("+"));
    // All of them fit in a tall screen, and nothing is said.
    const std::string tall = screenText(drawLive(inputs(&snap), ViewState{}, 80, 50, dash::unicodeGlyphs()));
    EXPECT_THAT(tall, HasSubstr("user7"));
    EXPECT_THAT(tall, Not(HasSubstr("more user")));
}

// The disk tab has no selected session, so its hints must not offer keys that act on one. The
// tab's own text leads back to the sessions instead.
TEST(LivePanels, EachTabsFooterOffersItsOwnKeys) {
    const auto snap = busy();
    ViewState state;
    EXPECT_THAT(drawLive(inputs(&snap), state, 80, 24, dash::unicodeGlyphs()).lines()[23],
                HasSubstr("c cancel"));
    state.tab = LiveTab::Disk;
    const std::string footer = drawLive(inputs(&snap), state, 80, 24, dash::unicodeGlyphs()).lines()[23];
    EXPECT_THAT(footer, Not(HasSubstr("cancel")));
    EXPECT_THAT(footer, Not(HasSubstr("Enter")));
    EXPECT_THAT(footer, HasSubstr("1 sessions"));
    EXPECT_THAT(footer, HasSubstr("q quit"));
}

TEST(LivePanels, At80ColumnsAnErrorKeepsItsCauseAndLosesTheMiddleOfItsPath) {
    const auto snap = busy();
    auto in = inputs(&snap);
    // Modelled on a connection error of libpq: a long socket path in the middle, the cause at the
    // end, and a question on a second line. With "retry in 1s" on the right the text has 60 cells,
    // so something must go, and the cause is what the reader needs.
    in.error =
        "connection to server on socket \"/tmp/qm-test.abcdef/cluster/qmsock/.s.PGSQL.5432\" failed: "
        "Connection refused\n\tIs the server running locally and accepting connections on that socket?";
    in.nextSampleIn = 1s;
    const std::string status = drawLive(in, ViewState{}, 80, 24, dash::unicodeGlyphs()).lines()[23];
    EXPECT_THAT(status, HasSubstr("server: connection to"));
    EXPECT_THAT(status, HasSubstr("…"));
    EXPECT_THAT(status, HasSubstr("5432\" failed: Connection refused"));
    EXPECT_THAT(status, HasSubstr("retry in 1s"));
    EXPECT_THAT(status, Not(HasSubstr("Is the server")));
}

TEST(LivePanels, ErrorTextsFitTheirRoom) {
    struct Case {
        std::string error;
        int cells;
        std::string shown;
    };
    // Each case has its own rule: a fitting text is kept, later lines are dropped, the severity
    // prefix is removed, a text with a cause loses its middle, one without loses its end, and
    // control characters are escaped.
    const std::vector<Case> cases = {
        {"short: fits", 20, "short: fits"},
        {"first line\nsecond", 40, "first line"},
        {"FATAL:  password authentication failed for user \"qm\"", 40,
         "password authentication failed for user…"},
        {"connection to server at \"db.example.org\" (10.1.2.3), port 5432 failed: timeout expired", 40,
         "connection …5432 failed: timeout expired"},
        {"no cause anywhere in this long line", 12, "no cause an…"},
        {"a\x1b[2J: b", 20, "a\\x1b[2J: b"},
    };
    for (const Case& c : cases) {
        const std::string shown = errorText(c.error, c.cells);
        // The limit is in cells, since the ellipsis takes three bytes but one cell. Comparing
        // size() would fail texts that fit exactly, such as the 40-cell password error.
        EXPECT_LE(platform::text::textCells(shown), c.cells) << c.error;
        EXPECT_EQ(shown, c.shown) << c.error;
    }
}

TEST(LivePanels, TheDatabaseSizeSaysHowOldItIsWhenItIsNotFromThisSample) {
    auto sized = busy();
    // The size was read 40 s before now and the sample 1 s before, so the expected age is the 39 s
    // between the two samples.
    sized.takenAt = kNow - 40s;
    auto snap = busy();
    snap.server.databaseBytesSampled = false;
    // Zero bytes with the flag off must not be shown as a size; the flag decides, not the value.
    snap.server.databaseBytes = 0;
    auto in = inputs(&snap);
    in.sized = &sized;
    EXPECT_THAT(lineWith(drawLive(in, ViewState{}, 80, 24, dash::unicodeGlyphs()), "size"),
                HasSubstr("size 7.6 MiB 39s old"));
    sized.takenAt = snap.takenAt - 4s;  // a few seconds: fresh enough to say nothing
    EXPECT_THAT(lineWith(drawLive(in, ViewState{}, 80, 24, dash::unicodeGlyphs()), "size"),
                HasSubstr("size 7.6 MiB  sample"));
    in.sized = nullptr;
    EXPECT_THAT(lineWith(drawLive(in, ViewState{}, 80, 24, dash::unicodeGlyphs()), "size"),
                HasSubstr("size -  sample"));
}

// The two flags are set opposite to each other in each round, because they mean different things:
// a text shortened in the sample can still be fetched whole, while one cut by the server cannot.
TEST(LivePanels, TheQueryBoxSaysTheServerCutTheTextOnlyWhenItDid) {
    auto snap = busy();
    ViewState state;
    followSnapshot(state, snap, queryRows(120, 30));
    for (bool cut : {false, true}) {
        snap.backends[0].queryCutByServer = cut;
        snap.backends[0].queryShortened = !cut;
        applyAction(state, Action::ShowQuery, &snap, queryRows(120, 30));
        const std::string box = screenText(drawLive(inputs(&snap), state, 120, 30, dash::unicodeGlyphs()));
        EXPECT_EQ(box.find("cut by the server") != std::string::npos, cut);
        EXPECT_EQ(box.find("fetching the whole text") != std::string::npos, !cut);
        // Closing the box lets the next round open it afresh, since its contents are taken from
        // the snapshot when it opens.
        applyAction(state, Action::Back, &snap, queryRows(120, 30));
    }
}

// Follows one box through its two stages: the fields known from the sample show at once, and the
// locks come later in answer to a request.
TEST(LivePanels, TheDetailBoxShowsEveryFieldWhomItWaitsOnWhomItHoldsUpItsLocksAndItsText) {
    auto snap = busy();
    snap.backends[0].application = "billing";
    snap.backends[0].startedMicros = 1'700'000'000'000'000;
    ViewState state;
    followSnapshot(state, snap, queryRows(100, 40));
    const auto opened = applyAction(state, Action::ShowQuery, &snap, queryRows(100, 40));
    // An assertion that stops the test, because the request is dereferenced further down to
    // deliver the answer.
    ASSERT_TRUE(opened.request);
    std::string box = screenText(drawLive(inputs(&snap), state, 100, 40, dash::unicodeGlyphs()));
    EXPECT_THAT(box, HasSubstr("pid 4242  client backend"));
    EXPECT_THAT(box, HasSubstr("user app  database shop"));
    EXPECT_THAT(box, HasSubstr("application billing  client 10.0.0.7:53122"));
    // Just the first two digits of the year are checked, which leaves the rest of the date's
    // format open.
    EXPECT_THAT(box, HasSubstr("backend started 20"));
    EXPECT_THAT(box, HasSubstr("state idle in transaction for 15m05s"));
    EXPECT_THAT(box, HasSubstr("waits on none"));
    // The sample stores who blocks a session, not whom it holds up. This line therefore has to be
    // found by searching the other sessions for 4242.
    EXPECT_THAT(box, HasSubstr("holds up 4243"));
    EXPECT_THAT(box, HasSubstr("locks: asking..."));
    // Plays the part of the fetch: it hands over the full text and the locks for the request made
    // above. After it the "asking..." line gives way to the list.
    takeQueryText(state, *opened.request, snap.backends[0].query,
                  std::optional<std::string>("  holds  ExclusiveLock transaction 812\n"));
    box = screenText(drawLive(inputs(&snap), state, 100, 40, dash::unicodeGlyphs()));
    EXPECT_THAT(box, HasSubstr("holds  ExclusiveLock transaction 812"));
    EXPECT_THAT(box, HasSubstr("update orders set paid = true where id = 7"));
}

}  // namespace
}  // namespace quillmoor::live::screen

namespace quillmoor::live::screen {
namespace {

// The row of the first screen line holding `text`.
int rowHolding(const dash::Canvas& c, const std::string& text) {
    // Returns -1 when no line matches, so callers assert the row before they use it as a
    // coordinate in canvas.at.
    const auto lines = c.lines();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
    return -1;
}

TEST(LivePanels, MarkedSessionsShowTheirMarkInTheListAndTheTreeAndTheQuestionNamesThemAll) {
    const auto snap = busy();
    ViewState state;
    followSnapshot(state, snap, 5);
    applyAction(state, Action::Down, &snap, 5);
    applyAction(state, Action::ToggleMark, &snap, 5);  // 4243, waiting on 4242
    // The same key marks a second session because ToggleMark also moves the selection down a row.
    // Without that, the second press would take the first mark off again.
    applyAction(state, Action::ToggleMark, &snap, 5);  // 5100
    // Both glyph sets are drawn, as the mark must also be seen on a terminal without UTF-8, where
    // an "x" replaces the tick.
    for (const dash::Glyphs* glyphs : {&dash::unicodeGlyphs(), &dash::asciiGlyphs()}) {
        const std::string mark(glyphs->unicode ? "\u2713" : "x");
        const auto list = drawLive(inputs(&snap), state, 80, 24, *glyphs);
        show(list);
        EXPECT_THAT(lineWith(list, "4243"), HasSubstr(mark + "4243 app"));
        EXPECT_THAT(lineWith(list, "5100"), HasSubstr(mark + "5100 report"));
        EXPECT_THAT(lineWith(list, "4242 app"), Not(HasSubstr(mark + "4242")));
        // Marked rows stand out in their own style, the unmarked ones not.
        const int marked = rowHolding(list, "5100"), plain = rowHolding(list, "5200");
        ASSERT_GE(marked, 0);
        ASSERT_GE(plain, 0);
        // Column 10 lies inside the row's text, so the style is checked on the row itself and not
        // just on the mark.
        EXPECT_EQ(list.at(10, marked).style, kMarkedStyle);
        EXPECT_NE(list.at(10, plain).style, kMarkedStyle);
        EXPECT_THAT(screenText(list), HasSubstr("not idle, 2 marked"));
        EXPECT_THAT(screenText(list), HasSubstr("2 marked: c cancel  K terminate  Space mark  u unmark all"));

        // A copy with another tab keeps the marks, which belong to the state as a whole. The list
        // and the tree must agree on them.
        ViewState tree = state;
        tree.tab = LiveTab::Locks;
        const auto locks = drawLive(inputs(&snap), tree, 80, 24, *glyphs);
        EXPECT_THAT(lineWith(locks, "4243"), HasSubstr("+ " + mark + "4243"));
        EXPECT_THAT(lineWith(locks, "4242"), Not(HasSubstr(mark + "4242")));
    }
    // Asking happens on a copy too, so the question box does not leak into the state used above.
    ViewState asked = state;
    applyAction(asked, Action::AskCancel, &snap, 5);
    EXPECT_THAT(screenText(drawLive(inputs(&snap), asked, 80, 24, dash::unicodeGlyphs())),
                HasSubstr("Cancel the queries of 2 marked sessions (users app, report)?"));
    // Unmarked, the question about the selected session reads as it always has.
    ViewState single;
    followSnapshot(single, snap, 5);
    // End selects the last row, 5200, so the single question is checked on a session other than
    // the marked ones.
    applyAction(single, Action::End, &snap, 5);
    applyAction(single, Action::AskCancel, &snap, 5);
    EXPECT_THAT(screenText(drawLive(inputs(&snap), single, 80, 24, dash::unicodeGlyphs())),
                HasSubstr("Cancel the query of pid 5200 (user watcher)?"));
}

}  // namespace
}  // namespace quillmoor::live::screen
