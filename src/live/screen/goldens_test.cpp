// Whole-screen goldens of the live view: every cell of a few screens at 80x24 and 40x12, glyph
// and style, compared with the pictures in goldens/ beside this file. After a deliberate change
// to what the screens show, rewrite them with QM_UPDATE_GOLDENS=1 and review the diff.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "golden.hpp"
#include "live/screen/panels.hpp"
#include "platform/dash/glyphs.hpp"
#include "platform/text/display.hpp"
#include "platform/text/utf8.hpp"

namespace quillmoor::live::screen {
namespace {

namespace dash = platform::dash;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A fixed clock: the samples are taken relative to it and the inputs use it as their `now`, so the
// ages on the screens do not depend on when the test runs.
const auto kNow = std::chrono::system_clock::from_time_t(1'900'000'000);

// Fills in what the test's backends have in common; waits and blockers keep their defaults until
// sample() sets them on the one that needs them.
monitor::Backend backend(std::int64_t pid, std::string user, std::string state, double seconds,
                         std::string query) {
    monitor::Backend b;
    b.pid = pid;
    b.user = std::move(user);
    b.database = "ledger";
    b.client = "192.0.2.10";
    b.clientPort = 50432;
    b.state = std::move(state);
    b.durationSeconds = seconds;
    b.query = std::move(query);
    return b;
}

// A server with a lock wait, a long transaction, a name in another script and a wide one.
monitor::Snapshot sample() {
    monitor::Snapshot s;
    s.takenAt = kNow - 2s;
    // tookText cuts to whole milliseconds from 1000 us on, so it turns this into "1 ms".
    s.tookFor = 1800us;
    s.serverEpochSeconds = 5000;
    s.server.version = "15.6";
    // 1,063,800 seconds, which uptimeText writes as "12d 07:30".
    s.server.uptimeSeconds = 12 * 86400 + 7 * 3600 + 30 * 60;
    // 1.5 GiB. The LL makes the last multiplication 64-bit, as 3 GiB would overflow a 32-bit int
    // before the halving.
    s.server.databaseBytes = 3 * 1024 * 1024 * 1024LL / 2;
    s.server.databaseBytesSampled = true;
    s.server.database = "ledger";
    s.server.user = "ops";
    s.connectionsUsed = 37;
    s.maxConnections = 200;
    s.users = {{"billing", 8, 20, 2, 1, 0}, {"ana\u00efs", 1, 3, 0, 0, 0}, {"ops", 1, 0, 0, 0, 0}};
    // The order counts: index 1 is given the lock wait below, and the "question" scene moves down
    // one row to reach the second backend.
    s.backends = {
        backend(7001, "billing", "idle in transaction", 1260,
                "update invoices set state = 'sent' where id = 991"),
        backend(7002, "billing", "active", 95, "delete from invoices where id = 991"),
        backend(7100, "ana\u00efs", "active", 4.2, "select * from \u8d26\u672c where total > 100"),
        backend(7200, "ops", "active", 0, "select ... from pg_stat_activity"),
    };
    // Backend 7002 waits for 7001, whose idle transaction has updated the same invoice, 991.
    s.backends[1].waitEventType = "Lock";
    s.backends[1].waitEvent = "transactionid";
    s.backends[1].blockedBy = {7001};
    return s;
}

// The common sample with disk figures added. Only the server's clock and the ledger's figures vary
// between calls; "archive" and "secret" stay as they are, so they show a database without change
// and one whose size is hidden.
monitor::Snapshot diskSample(double epoch, std::int64_t ledgerBytes, std::int64_t commits, std::int64_t hits,
                             std::int64_t reads) {
    monitor::Snapshot s = sample();
    s.serverEpochSeconds = epoch;
    s.databases = std::vector<monitor::DatabaseStat>{{"ledger", ledgerBytes, commits, hits, reads, true},
                                                     {"archive", 900LL << 20, 10, 50, 50, true},
                                                     {"secret", 0, 0, 0, 0, false}};
    // Heap and index add up to the total in each row. The -1 of the last one covers the unknown
    // row estimate, which drawTables shows as "-".
    s.tables =
        std::vector<monitor::TableStat>{{"public.invoices", 700LL << 20, 500LL << 20, 200LL << 20, 4'200'000},
                                        {"public.customers", 30LL << 20, 20LL << 20, 10LL << 20, 81'000},
                                        {"audit.log", 8192, 8192, 0, -1}};
    return s;
}

// Owns the snapshots that inputsOf points into. The three disk samples are 60 seconds apart by the
// server's clock. Over the last minute the ledger grows by 2 MiB, commits 900 / 60 = 15 times a
// second, and has 9,900 hits against 100 reads, a ratio of 99%.
struct Samples {
    monitor::Snapshot current = sample();
    monitor::Snapshot first = diskSample(4880, 1500LL << 20, 10'000, 90'000, 1'000);
    monitor::Snapshot before = diskSample(4940, 1501LL << 20, 10'600, 99'000, 1'100);
    monitor::Snapshot latest = diskSample(5000, 1503LL << 20, 11'500, 108'900, 1'200);
};

// The result holds pointers into `s`, so `s` has to outlive it; a temporary would leave them
// dangling. Without `disk` the three disk pointers stay null.
LiveInputs inputsOf(const Samples& s, bool disk) {
    LiveInputs in;
    in.host = "db1.example.net";
    in.database = "ledger";
    in.user = "ops";
    // With disk figures the newest sample is also the current one, so the whole screen speaks of
    // the same moment.
    in.current = disk ? &s.latest : &s.current;
    if (disk) {
        in.disk = &s.latest;
        in.diskBefore = &s.before;
        in.diskFirst = &s.first;
    }
    in.now = kNow;
    in.nextSampleIn = 2s;
    return in;
}

// --- The picture of a canvas, as the golden files hold it -----------------------------------
//
//   size WxH
//   text            one row per line between bars, each cell's glyph (a wide glyph's right
//   |...|           half adds nothing, combining marks stay with their character)
//   styles          one letter per cell: "." the default style, others named in the legend
//   |...|
//   legend
//   a fg=1 bg=-1 bold

std::string describe(const dash::Style& s) {
    // The name must match the one that render() and parse() both tie to ".", or default cells
    // would not read back as equal.
    if (s == dash::Style{}) return "default";
    // Colours are written as their numeric values, so renumbering the enumerators changes the
    // goldens even when the screens look the same. Cells are compared by this text: a style
    // attribute left out of it would go unnoticed between two styles that are otherwise alike.
    std::string d =
        "fg=" + std::to_string(static_cast<int>(s.fg)) + " bg=" + std::to_string(static_cast<int>(s.bg));
    if (s.bold) d += " bold";
    if (s.reverse) d += " reverse";
    if (s.dim) d += " dim";
    return d;
}

// One cell as the comparison sees it.
struct PictureCell {
    std::string glyph;
    std::string style;
    bool operator==(const PictureCell&) const = default;
};

// Indexed rows[y][x]. pictureOf builds `height` rows of `width` cells; parse() refuses a file that
// does not have that shape.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::vector<PictureCell>> rows;
};

// Copies the canvas into plain strings, so that a drawn screen and a stored one can be compared
// with the same operator.
Picture pictureOf(const dash::Canvas& canvas) {
    Picture p{canvas.width(), canvas.height(), {}};
    for (int y = 0; y < canvas.height(); ++y) {
        std::vector<PictureCell> row;
        for (int x = 0; x < canvas.width(); ++x)
            row.push_back({canvas.at(x, y).glyph, describe(canvas.at(x, y).style)});
        p.rows.push_back(std::move(row));
    }
    return p;
}

// 62 letters, without the "." kept for the default style. Being a char array it ends in a NUL,
// hence the `sizeof kLetters - 1` where it is indexed.
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Letters are handed out in order of first appearance, row by row from the left, so the same
// picture always gives the same text. A style that appears earlier than before can shift the
// letters after it, which makes the file's diff longer but not the comparison's, since parse()
// turns letters back into styles.
std::string render(const Picture& p, const std::string& title) {
    std::map<std::string, char> letters{{"default", '.'}};
    std::vector<std::string> legend;
    std::ostringstream out;
    out << "# " << title << "\n";
    out << "size " << p.width << "x" << p.height << "\ntext\n";
    for (const auto& row : p.rows) {
        out << "|";
        for (const auto& cell : row) out << cell.glyph;
        out << "|\n";
    }
    out << "styles\n";
    for (const auto& row : p.rows) {
        out << "|";
        for (const auto& cell : row) {
            auto it = letters.find(cell.style);
            // First sight of this style: it gets a letter and one legend line. Later cells find it
            // in the map.
            if (it == letters.end()) {
                const std::size_t n = legend.size();
                const char letter = n < sizeof kLetters - 1 ? kLetters[n] : '?';
                it = letters.emplace(cell.style, letter).first;
                legend.push_back(std::string(1, letter) + " " + cell.style);
            }
            out << it->second;
        }
        out << "|\n";
    }
    out << "legend\n";
    for (const auto& line : legend) out << line << "\n";
    return out.str();
}

// The cells of one golden text row: a wide character takes its cell and an empty one, a
// zero-width one joins the cell before it.
std::vector<std::string> glyphCells(std::string_view row) {
    // An "a", a wide character, an "e" with a combining accent and an "x" give five cells: the
    // accent joins the "e", and the wide character is followed by an empty cell.
    std::vector<std::string> cells;
    for (std::size_t pos = 0; pos < row.size();) {
        const platform::text::Rune r = platform::text::decodeRune(row, pos);
        const std::string bytes(row.substr(pos, r.size));
        pos += r.size;
        // Bytes that are not valid UTF-8 count as one cell and are kept as they are, so they show
        // up as a difference instead of vanishing.
        const int w = r.valid ? platform::text::charCells(r.value) : 1;
        // A zero-width character at the very start has no cell to join and gets one of its own.
        if (w == 0 && !cells.empty()) {
            cells.back() += bytes;
            continue;
        }
        cells.push_back(bytes);
        if (w == 2) cells.emplace_back();
    }
    return cells;
}

// Reads a golden file back into cells; an error text when it is not a picture.
std::string parse(const std::string& text, Picture& p) {
    // Undoes render(). An empty result means success; after an error `p` may be partly filled and
    // is not to be used.
    std::istringstream in(text);
    std::string line;
    // Read and dropped: a changed title alone does not fail a comparison.
    std::getline(in, line);  // the title
    std::getline(in, line);
    if (std::sscanf(line.c_str(), "size %dx%d", &p.width, &p.height) != 2) return "no size line";
    std::vector<std::string> textRows, styleRows;
    // The default style is put in beforehand because render() never lists it in the legend.
    std::map<char, std::string> legend{{'.', "default"}};
    // Null until the first heading, so a row that comes before one is reported as an unexpected
    // line.
    std::vector<std::string>* section = nullptr;
    bool inLegend = false;
    // Headings are tested first. A row cannot be taken for one, as render() puts it between bars.
    while (std::getline(in, line)) {
        if (line == "text")
            section = &textRows;
        else if (line == "styles")
            section = &styleRows;
        else if (line == "legend")
            inLegend = true;
        else if (inLegend && line.size() > 2)
            legend[line[0]] = line.substr(2);
        else if (section && line.size() >= 2 && line.front() == '|' && line.back() == '|')
            section->push_back(line.substr(1, line.size() - 2));
        else
            return "unexpected line: " + line;
    }
    // Has to come before the loop, which uses the same y for both lists.
    if (textRows.size() != static_cast<std::size_t>(p.height) || styleRows.size() != textRows.size())
        return "row count differs from the size line";
    for (std::size_t y = 0; y < textRows.size(); ++y) {
        const auto glyphs = glyphCells(textRows[y]);
        // Glyphs are counted in cells because their bytes vary, while a style is one byte per cell
        // and its row's size() will do.
        if (glyphs.size() != static_cast<std::size_t>(p.width) || styleRows[y].size() != glyphs.size())
            return "row " + std::to_string(y) + " is not " + std::to_string(p.width) + " cells wide";
        std::vector<PictureCell> row;
        for (std::size_t x = 0; x < glyphs.size(); ++x) {
            const auto style = legend.find(styleRows[y][x]);
            // A letter missing from the legend becomes a text that describe() never returns, so
            // the cell is reported as different.
            row.push_back({glyphs[x], style == legend.end() ? "unknown letter" : style->second});
        }
        p.rows.push_back(std::move(row));
    }
    return {};
}

// Compares a screen with its golden cell for cell, or rewrites the golden when asked to.
void expectGolden(const dash::Canvas& canvas, const std::string& name, const std::string& title) {
    // Taken from this source file's path, so a rewrite lands in the source tree, and the tree has
    // to be there when the test runs.
    const std::string path = (fs::path(__FILE__).parent_path() / "goldens" / (name + ".txt")).string();
    const Picture got = pictureOf(canvas);
    const std::string rendered = render(got, title);
    // Updating returns without comparing anything: such a run says nothing about whether the
    // screens still match.
    if (quillmoor::testing::updatingGoldens()) {
        // A failed ASSERT leaves only this function, so the caller goes on with its next screen.
        ASSERT_TRUE(quillmoor::testing::writeGolden(path, rendered)) << "cannot write " << path;
        std::cout << "rewrote " << path << "\n";
        return;
    }
    const auto stored = quillmoor::testing::readGolden(path);
    ASSERT_TRUE(stored) << path << " is missing; write it with " << quillmoor::testing::kUpdateGoldensVariable
                        << "=1 and review it. It would hold:\n"
                        << rendered;
    Picture want;
    const std::string error = parse(*stored, want);
    ASSERT_EQ(error, "") << path;
    // Both sizes have to agree before the loop below, which indexes the golden's rows with the
    // drawn screen's coordinates.
    ASSERT_EQ(want.width, got.width) << path;
    ASSERT_EQ(want.height, got.height) << path;
    int differences = 0;
    std::ostringstream report;
    for (int y = 0; y < got.height; ++y)
        for (int x = 0; x < got.width; ++x) {
            const PictureCell& w = want.rows[y][x];
            const PictureCell& g = got.rows[y][x];
            if (w == g) continue;
            // Every difference is counted but only the first 20 are listed, to keep the report
            // readable when a whole screen has moved.
            if (++differences <= 20)
                report << "  cell (" << x << ", " << y << "): \"" << w.glyph << "\" " << w.style << " -> \""
                       << g.glyph << "\" " << g.style << "\n";
        }
    EXPECT_EQ(differences, 0) << path << " differs (golden -> drawn):\n"
                              << report.str() << (differences > 20 ? "  ...\n" : "") << "Drawn now:\n"
                              << rendered << "If the change is meant, rerun with "
                              << quillmoor::testing::kUpdateGoldensVariable << "=1 and review the diff.";
}

// One screen to draw. `disk` only chooses the samples; which tab or box is open is up to
// `prepare`, which changes a fresh ViewState through the same functions and fields the view uses.
struct Scene {
    const char* name;
    const char* title;
    bool disk;
    bool ascii;  // the glyphs for a terminal whose locale is not UTF-8
    std::function<void(ViewState&, const monitor::Snapshot&, std::size_t rows)> prepare;
};

// The name is part of the golden's file name, as in "sessions_80x24.txt", so renaming a scene
// calls for new files.
const Scene kScenes[] = {
    {"sessions", "the sessions tab", false, false, [](ViewState&, const monitor::Snapshot&, std::size_t) {}},
    {"sessions_ascii", "the sessions tab in ASCII", false, true,
     [](ViewState&, const monitor::Snapshot&, std::size_t) {}},
    {"disk", "the disk tab after three disk samples", true, false,
     [](ViewState& s, const monitor::Snapshot&, std::size_t) { s.tab = LiveTab::Disk; }},
    {"question", "the question before terminating the second backend", false, false,
     [](ViewState& s, const monitor::Snapshot& snap, std::size_t rows) {
         // The order matters: the state first takes in the snapshot, then the selection moves down
         // to the second backend, and only then is the question asked about it.
         followSnapshot(s, snap, rows);
         applyAction(s, Action::Down, &snap, rows);
         applyAction(s, Action::AskTerminate, &snap, rows);
     }},
    {"help", "the help over the sessions tab", false, false,
     [](ViewState& s, const monitor::Snapshot& snap, std::size_t rows) {
         applyAction(s, Action::Help, &snap, rows);
     }},
};

TEST(LiveGoldens, EveryCellOfTheScreensMatchesItsGolden) {
    // The status line shows the sample's clock time: the same in every time zone the tests run in.
    setenv("TZ", "UTC", 1);
    // localtime_r, which clockText uses, need not look at TZ again by itself; tzset makes the new
    // value count.
    tzset();
    // Lives through all the scenes, as the inputs made below only point into it.
    const Samples samples;
    for (const Scene& scene : kScenes) {
        // The smaller size is under the 56 cells at which the disk tab switches to its short
        // headings, so both forms are covered.
        for (auto [width, height] : {std::pair{80, 24}, {40, 12}}) {
            const std::string name =
                std::string(scene.name) + "_" + std::to_string(width) + "x" + std::to_string(height);
            // Puts the screen's name into the failures reported from within expectGolden.
            SCOPED_TRACE(name);
            const LiveInputs in = inputsOf(samples, scene.disk);
            ViewState state;
            // Worked out from the same size the screen is drawn at, since paging and selection
            // depend on how many rows fit.
            const std::size_t rows = queryRows(width, height);
            scene.prepare(state, *in.current, rows);
            const auto canvas =
                drawLive(in, state, width, height, scene.ascii ? dash::asciiGlyphs() : dash::unicodeGlyphs());
            expectGolden(canvas, name,
                         std::string("live view, ") + scene.title + ", " + std::to_string(width) + "x" +
                             std::to_string(height));
        }
    }
}

// The comparison itself: a golden that differs in one glyph, or in one style, is caught, and
// its picture reads back into the very cells it was made from.
TEST(LiveGoldens, ThePictureReadsBackCellForCell) {
    // Row 0 holds "a" in cell 0, a wide character in 1 and 2, an accented "e" in 3 and "x" in 4.
    // Cell 5 and most of row 1 stay untouched, so the default style is read back too.
    dash::Canvas canvas(6, 2);
    canvas.text(0, 0, "a\u65e5e\u0301x", dash::Style{dash::Colour::Red});
    canvas.text(1, 1, "ok", dash::Style{dash::Colour::Default, dash::Colour::Blue, true});
    const Picture original = pictureOf(canvas);
    Picture back;
    ASSERT_EQ(parse(render(original, "t"), back), "");
    // Checked first, because the loop takes its bound from one picture and indexes the other with
    // it.
    ASSERT_EQ(back.rows.size(), original.rows.size());
    for (std::size_t y = 0; y < back.rows.size(); ++y) EXPECT_EQ(back.rows[y], original.rows[y]) << y;

    // Each copy changes cell (4, 0) in one respect: here "x" becomes "y" in the same red, below it
    // stays "x" but turns green.
    dash::Canvas glyph = canvas;
    glyph.text(4, 0, "y", dash::Style{dash::Colour::Red});
    dash::Canvas style = canvas;
    style.text(4, 0, "x", dash::Style{dash::Colour::Green});
    for (const dash::Canvas* changed : {&glyph, &style}) {
        Picture other;
        ASSERT_EQ(parse(render(pictureOf(*changed), "t"), other), "");
        // The difference must survive writing and reading back, and stay where it was made: row 1
        // still has to be equal.
        EXPECT_NE(other.rows[0][4], back.rows[0][4]);
        EXPECT_EQ(other.rows[1], back.rows[1]);
    }
}

}  // namespace
}  // namespace quillmoor::live::screen
