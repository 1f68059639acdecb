// The chooser on terminals shorter or narrower than its menu: the window of names, how it
// follows the cursor, and what has room at each size.
#include <gtest/gtest.h>

#include <set>

#include "cmd/chooser.hpp"
#include "platform/menu/cells.hpp"

namespace quillmoor::cmd {
namespace {

namespace menu = platform::menu;
using platform::color::Capability;

const std::string title = "choose db to load, \"l\" or enter will load your choice";
const std::string hints = "j/k, up/down: select \xe2\x80\xa2 enter: choose \xe2\x80\xa2 q, esc: quit";

std::vector<std::string> names(std::size_t count) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back("db" + std::to_string(i));
    return out;
}

// A model as the runtime leaves it after the terminal reported its size.
host sized(std::size_t count, int width, int height, std::int64_t tic = 60) {
    host m;
    m.tic = tic;
    m.t = title;
    m.choices = names(count);
    auto [next, cmd] = Update(m, menu::Msg(menu::WindowSizeMsg{width, height}));
    return next;
}

host press(const host& m, const std::string& key, int times = 1) {
    host out = m;
    for (int i = 0; i < times; ++i) out = Update(out, menu::Msg(menu::KeyMsg{key})).first;
    return out;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (true) {
        const std::size_t nl = text.find('\n', from);
        out.push_back(text.substr(from, nl == std::string::npos ? std::string::npos : nl - from));
        if (nl == std::string::npos) return out;
        from = nl + 1;
    }
}

std::vector<std::string> rows(std::int64_t first, std::int64_t last, std::int64_t cursor) {
    std::vector<std::string> out;
    for (std::int64_t i = first; i <= last; ++i)
        out.push_back((i == cursor ? "[x] db" : "[ ] db") + std::to_string(i));
    return out;
}

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(ChooserWindow, FramesThatFitAreTheWholeText) {
    setupChooserStyles(Capability::Palette256);
    struct Case {
        std::size_t count;
        int width, height;
    };
    // 17 names and 7 other lines fill 24 rows exactly; at 40 columns the title and the hints
    // take two rows each, so 3 names fill 12.
    for (const auto c : {Case{2, 80, 24}, Case{17, 80, 24}, Case{3, 40, 12}, Case{0, 80, 7}}) {
        host fit = press(sized(c.count, c.width, c.height), "j");
        host unsized = fit;
        unsized.width = unsized.height = 0;
        EXPECT_FALSE(chooserLayout(fit).windowed) << c.count << " at " << c.width << "x" << c.height;
        EXPECT_EQ(View(fit), View(unsized));
        EXPECT_EQ(View(fit).find("more"), std::string::npos);
    }
    setupChooserStyles(Capability::NoColor);
}

TEST(ChooserWindow, ManyNamesScrollOneRowAtATimeWithTheCursor) {
    setupChooserStyles(Capability::NoColor);
    // 24 rows: title, two blanks, a marker, 15 names, a marker, blank, countdown, blank, hints.
    const std::vector<std::string> head{title, "", ""};
    const std::vector<std::string> tail{"", "menu exits in 60 seconds", "", hints};
    host m = sized(200, 80, 24);
    EXPECT_EQ(lines(View(m)), concat({head, {""}, rows(0, 14, 0), {"\xe2\x86\x93 185 more"}, tail}));

    // Inside the window the cursor moves and the names stay put.
    m = press(m, "j", 14);
    EXPECT_EQ(lines(View(m)), concat({head, {""}, rows(0, 14, 14), {"\xe2\x86\x93 185 more"}, tail}));
    // Past its last row the window moves by one and the cursor keeps its row.
    m = press(m, "down");
    EXPECT_EQ(lines(View(m)),
              concat({head, {"\xe2\x86\x91 1 more"}, rows(1, 15, 15), {"\xe2\x86\x93 184 more"}, tail}));
    // Back up, the cursor walks up the same window without moving it ...
    m = press(m, "k", 14);
    EXPECT_EQ(lines(View(m)),
              concat({head, {"\xe2\x86\x91 1 more"}, rows(1, 15, 1), {"\xe2\x86\x93 184 more"}, tail}));
    // ... until it leaves it at the top.
    m = press(m, "up");
    EXPECT_EQ(lines(View(m)), concat({head, {""}, rows(0, 14, 0), {"\xe2\x86\x93 185 more"}, tail}));

    m = press(m, "j", 250);
    EXPECT_EQ(m.choice, 199);
    EXPECT_EQ(lines(View(m)), concat({head, {"\xe2\x86\x91 185 more"}, rows(185, 199, 199), {""}, tail}));
}

TEST(ChooserWindow, ResizingKeepsTheCursorInTheWindow) {
    setupChooserStyles(Capability::NoColor);
    host m = press(sized(200, 80, 24), "j", 100);  // window 86..100, cursor on its last row
    ASSERT_EQ(chooserLayout(m).top, 86);
    // Shorter: the window shrinks from the top so that the cursor stays on its last row.
    m = Update(m, menu::Msg(menu::WindowSizeMsg{80, 14})).first;
    EXPECT_EQ(chooserLayout(m).shown, 5u);
    EXPECT_EQ(m.top, 96);
    // Taller: it grows downwards from where it stands.
    m = Update(m, menu::Msg(menu::WindowSizeMsg{80, 40})).first;
    EXPECT_EQ(chooserLayout(m).shown, 31u);
    EXPECT_EQ(m.top, 96);
    // Tall enough for all: the whole text, whatever the window was.
    m = Update(m, menu::Msg(menu::WindowSizeMsg{80, 207})).first;
    EXPECT_FALSE(chooserLayout(m).windowed);
    EXPECT_EQ(lines(View(m)).size(), 207u);
}

TEST(ChooserWindow, WindowTopMovesAsLittleAsItCan) {
    struct Case {
        std::int64_t top, choice;
        std::size_t shown, count;
        std::int64_t want;
    };
    const Case cases[] = {
        {0, 5, 10, 100, 0},                       // inside: no move
        {0, 10, 10, 100, 1},                      // one past the bottom: one row
        {50, 49, 10, 100, 49},                    // one above the top
        {50, 70, 10, 100, 61},                    // a jump lands on the last row
        {95, 99, 10, 100, 90},                    // no empty rows below the last name
        {-3, 0, 10, 100, 0},   {7, 2, 10, 5, 0},  // everything fits
        {3, 3, 0, 5, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(windowTop(c.top, c.choice, c.shown, c.count), c.want)
            << c.top << " " << c.choice << " " << c.shown << " " << c.count;
}

TEST(ChooserWindow, SmallTerminalsDropBlanksThenCutLines) {
    setupChooserStyles(Capability::NoColor);
    // 40x20 with 3 names fits whole (the title and the hints wrap onto two rows each).
    EXPECT_FALSE(chooserLayout(sized(3, 40, 20)).windowed);
    // 20x10: the whole lines would take 15 rows; cut to one row each they fit with blanks.
    EXPECT_EQ(lines(View(press(sized(3, 20, 10), "j"))),
              (std::vector<std::string>{"choose db to load, \"", "", "", "[ ] db0", "[x] db1", "[ ] db2", "",
                                        "menu exits in 60 sec", "", "j/k, up/down: select"}));
    // 30x8: the whole lines without blanks fit.
    EXPECT_EQ(lines(View(sized(3, 30, 8))), (std::vector<std::string>{title, "[x] db0", "[ ] db1", "[ ] db2",
                                                                      "menu exits in 60 seconds", hints}));
    // Very few rows: the hints give way first, then the title, then the countdown.
    EXPECT_EQ(lines(View(press(sized(3, 30, 3), "j"))),
              (std::vector<std::string>{title.substr(0, 30), "[x] db1", "menu exits in 60 seconds"}));
    EXPECT_EQ(lines(View(press(sized(3, 30, 2), "j"))),
              (std::vector<std::string>{"[x] db1", "menu exits in 60 seconds"}));
    EXPECT_EQ(lines(View(press(sized(3, 30, 1), "j", 2))), (std::vector<std::string>{"[x] db2"}));
}

// At every size the frame fits the rows it has and shows the highlighted name.
TEST(ChooserWindow, EverySizeFitsAndShowsTheCursor) {
    for (const Capability cap : {Capability::NoColor, Capability::Palette256}) {
        setupChooserStyles(cap);
        for (const std::size_t count : {0u, 1u, 3u, 40u, 200u}) {
            for (const int width : {1, 2, 3, 4, 5, 7, 8, 10, 13, 17, 20, 24, 31, 40, 53, 54, 80}) {
                for (int height = 1; height <= 30; ++height) {
                    host m = sized(count, width, height);
                    for (const std::int64_t to : {std::int64_t{0}, static_cast<std::int64_t>(count / 2),
                                                  static_cast<std::int64_t>(count) - 1}) {
                        if (to < 0) continue;
                        // A key without meaning places the window for the cursor put there.
                        m.choice = to;
                        m = press(m, "x");
                        const std::string text = View(m);
                        SCOPED_TRACE(std::to_string(count) + " names at " + std::to_string(width) + "x" +
                                     std::to_string(height) + ", cursor " + std::to_string(to));
                        ASSERT_LE(menu::textRows(text, width), static_cast<std::size_t>(height)) << text;
                        if (count > 0 && width >= 8) {
                            const std::string row = "[x] db" + std::to_string(to);
                            ASSERT_NE(text.find(menu::cutToCells(row, static_cast<std::size_t>(width))),
                                      std::string::npos)
                                << text;
                        }
                        if (height >= 4 && width >= 30) {
                            ASSERT_NE(text.find("menu exits in "), std::string::npos) << text;
                        }
                    }
                }
            }
        }
    }
    setupChooserStyles(Capability::NoColor);
}

}  // namespace
}  // namespace quillmoor::cmd
