// The chooser of `quillmoor load` in tmux at many sizes: more profiles than rows, lines wider
// than the terminal, and resizes while it is open. Each capture must show exactly one menu.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "process.hpp"
#include "tmux.hpp"

namespace quillmoor::testing {
namespace {

namespace fs = std::filesystem;

const std::string kProfile =
    "{\"secret\": \"pw\", \"hostname\": \"db\", \"databaseName\": \"app\", \"username\": \"u\"}";

// Counts matches that do not overlap, since each search resumes after the whole piece: "aa" is
// found twice in "aaaa". The piece must not be empty, or the position would never advance.
std::size_t count(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
        ++n;
    return n;
}

// A final newline adds no empty line, while blank lines in between are kept: "a\n\nb\n" gives "a",
// "" and "b". That lets the tests compare the result with the terminal's row count.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t nl = text.find('\n', from);
        // A last line without a newline runs to the end of the text; `from` then lands one past
        // the size and ends the loop.
        if (nl == std::string::npos) nl = text.size();
        out.push_back(text.substr(from, nl - from));
        from = nl + 1;
    }
    return out;
}

// The name on the highlighted row, or "" when there is not exactly one such row.
std::string highlighted(const std::string& screen) {
    // Two highlighted rows mean a leftover frame and none means a half-drawn one, so both give ""
    // and callers can retry or fail.
    if (count(screen, "[x] ") != 1) return "";
    const std::size_t at = screen.find("[x] ") + 4;
    // On a last line without a newline, `find` gives npos and the length is huge; `substr` cuts it
    // at the end of the text.
    return screen.substr(at, screen.find('\n', at) - at);
}

// A home with one profile per name, and `quillmoor load` started there in tmux.
struct ChooserHome {
    explicit ChooserHome(const std::vector<std::string>& names) {
        const std::string hosts = home.path() + "/.quillmoor/hosts";
        fs::create_directories(hosts);
        for (const auto& n : names) writeFile(hosts + "/" + n, kProfile);
    }
    // The environment is built from this home's path, so the tests keep the ChooserHome in scope
    // until the session's exit has been checked.
    TmuxSpec launch(int cols, int rows) const {
        TmuxSpec s;
        s.args = {"load"};
        s.env = baseEnv(home.path());
        s.cols = cols;
        s.rows = rows;
        return s;
    }
    TempDir home;
};

// The pieces every frame has once at the sizes used here (none of them drops a line).
void expectOneFrame(const std::string& screen, const std::vector<std::string>& names) {
    // The pieces are short enough for the narrowest size tested, 12 columns: "menu exits i" is
    // exactly 12 characters. A second match means part of an older frame is still there.
    EXPECT_EQ(count(screen, "choose db"), 1u) << screen;
    EXPECT_EQ(count(screen, "menu exits i"), 1u) << screen;
    EXPECT_EQ(count(screen, "j/k, up"), 1u) << screen;
    EXPECT_EQ(count(screen, "[x] "), 1u) << screen;
    // At most once, not exactly once, because a long list scrolls some names out of view. The
    // closing newline keeps a name from matching the start of a longer one.
    for (const auto& n : names) EXPECT_LE(count(screen, "] " + n + "\n"), 1u) << n << "\n" << screen;
}

TEST(ChooserScreen, TwoHundredProfilesScrollWithTheCursorAndLeaveNoScrollback) {
    std::vector<std::string> names;
    // The names run from db1000 to db1199, all of one length, so none is the beginning of another.
    for (int i = 0; i < 200; ++i) names.push_back("db" + std::to_string(1000 + i));
    ChooserHome home(names);
    TmuxSession tmux(home.launch(80, 24));
    ASSERT_TRUE(tmux.waitForText("menu exits in")) << tmux.capture();

    // The escaped bytes are the UTF-8 up and down arrows; the group captures how many rows are
    // hidden on that side.
    const std::regex above("\xe2\x86\x91 ([0-9]+) more"), below("\xe2\x86\x93 ([0-9]+) more");
    std::set<std::string> seen;
    std::string last;
    // Step 0 checks the first frame without a key, so 199 presses of "j" visit 200 rows.
    for (int step = 0; step < 200; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        if (step > 0) tmux.sendKeys({"j"});
        // Wait for the highlight to move on to a name not seen before.
        std::string all;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        // The key is handled in another process, so the screen is polled. A capture taken in
        // mid-paint has no single highlight and is tried again. On a timeout the old name stays in
        // `last`, and the insert into `seen` below fails.
        do {
            all = tmux.captureWithHistory();
            if (!highlighted(all).empty() && highlighted(all) != last) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < deadline);
        last = highlighted(all);
        ASSERT_FALSE(last.empty()) << all;
        // The insert fails if the highlight did not move, or went back to a row it had already
        // visited.
        ASSERT_TRUE(seen.insert(last).second) << last << " highlighted twice\n" << all;

        // Nothing above the screen: the pane and its scrollback are the 24 rows of one frame.
        ASSERT_EQ(splitLines(all).size(), 24u) << all;
        expectOneFrame(all, {});
        // Highlighted and plain rows together are the visible part of the list: 15 of the 24
        // lines, the rest being left for the other parts of the frame.
        const std::size_t rows = count(all, "[x] ") + count(all, "[ ] ");
        EXPECT_EQ(rows, 15u) << all;
        std::smatch up, down;
        // A missing arrow line counts as zero hidden rows. The sum must hold while scrolling: 0 +
        // 15 + 185 on the first frame, 185 + 15 + 0 on the last.
        const std::size_t hiddenAbove = std::regex_search(all, up, above) ? std::stoul(up[1]) : 0;
        const std::size_t hiddenBelow = std::regex_search(all, down, below) ? std::stoul(down[1]) : 0;
        EXPECT_EQ(hiddenAbove + rows + hiddenBelow, 200u) << all;
        if (step == 0) {
            EXPECT_EQ(hiddenAbove, 0u);
        }
        if (step == 199) {
            EXPECT_EQ(hiddenBelow, 0u);
        }
    }
    EXPECT_EQ(seen, std::set<std::string>(names.begin(), names.end()));
    tmux.sendKeys({"q"});
    EXPECT_EQ(tmux.waitExit(), std::optional<int>(0));
}

TEST(ChooserScreen, NarrowAndShortTerminalsShowExactlyOneFrame) {
    const std::vector<std::string> names{"alpha", "beta", "gamma"};
    ChooserHome home(names);
    struct Size {
        int cols, rows;
    };
    for (const Size size : {Size{40, 20}, Size{20, 10}}) {
        SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
        TmuxSession tmux(home.launch(size.cols, size.rows));
        // Two ticks and a few keys repaint the frame several times.
        ASSERT_TRUE(tmux.waitForText("menu exits in 58")) << tmux.captureWithHistory();
        // The pause gives each move time to be painted on its own, so the frame is redrawn between
        // keys.
        for (const char* key : {"j", "j", "k"}) {
            tmux.sendKeys({key});
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        const std::string all = tmux.captureWithHistory();
        // The capture includes the scrollback, so a repaint that pushed even one line off the top
        // would make the count larger than the terminal's height.
        EXPECT_EQ(splitLines(all).size(), static_cast<std::size_t>(size.rows)) << all;
        expectOneFrame(all, names);
        // Stricter than the at-most-once check in expectOneFrame: three names must all be visible,
        // even with 10 rows.
        for (const auto& n : names) EXPECT_EQ(count(all, "] " + n + "\n"), 1u) << n << "\n" << all;
        tmux.sendKeys({"q"});
        EXPECT_EQ(tmux.waitExit(), std::optional<int>(0));
    }
}

TEST(ChooserScreen, GrowingAndShrinkingWhileOpenLeavesOneFrameAtEachSize) {
    struct Case {
        int profiles, moves;
    };
    // The first list fits on the 80x24 screen; the second has 30 names, more than the 15 rows
    // shown there, and its cursor is moved far enough down to scroll.
    for (const Case c : {Case{3, 1}, Case{30, 20}}) {
        SCOPED_TRACE(std::to_string(c.profiles) + " profiles");
        std::vector<std::string> names;
        for (int i = 0; i < c.profiles; ++i) names.push_back("n" + std::to_string(10 + i));
        ChooserHome home(names);
        TmuxSession tmux(home.launch(80, 24));
        ASSERT_TRUE(tmux.waitForText("menu exits in")) << tmux.capture();
        for (int i = 0; i < c.moves; ++i) tmux.sendKeys({"j"});
        // The moves are sent without waiting for each, so this lets the last one settle before the
        // highlighted name is taken as the reference.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::string chosen = highlighted(tmux.capture());
        ASSERT_FALSE(chosen.empty()) << tmux.capture();

        struct Size {
            int cols, rows;
        };
        // One session goes through all the sizes, so remains of an earlier size would show up in a
        // later one. The order mixes shrinking and growing, with 12x6 the smallest.
        for (const Size size : {Size{40, 20}, Size{20, 10}, Size{80, 24}, Size{30, 8}, Size{100, 30},
                                Size{12, 6}, Size{80, 24}, Size{25, 12}, Size{60, 40}}) {
            SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
            tmux.resize(size.cols, size.rows);
            // A fixed wait, because the menu's text is already on the screen before the resize and
            // waiting for it could return at once.
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            // Just the visible pane is taken, unlike in the two tests above: lines that a resize
            // moves into the scrollback are not counted.
            const std::string screen = tmux.capture();
            expectOneFrame(screen, names);
            // A resize may scroll the list but must not move the choice.
            EXPECT_EQ(highlighted(screen), chosen) << screen;
        }
        tmux.sendKeys({"q"});
        EXPECT_EQ(tmux.waitExit(), std::optional<int>(0));
    }
}

}  // namespace
}  // namespace quillmoor::testing
