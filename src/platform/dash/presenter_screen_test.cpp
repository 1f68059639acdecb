// Tests of what a real terminal emulator (tmux) shows for a presented canvas: columns after wide
// characters, colours fitted to the terminal type, and the ASCII set under a non-UTF-8 locale.
#include <curses.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "platform/dash/frame.hpp"
#include "platform/dash/glyphs.hpp"
#include "platform/dash/presenter.hpp"
#include "platform/dash/terminal.hpp"
#include "platform/text/display.hpp"
#include "screen_cells.hpp"
#include "tmux.hpp"

namespace quillmoor::platform::dash {
namespace {

constexpr const char* kSceneVariable = "QM_PRESENTER_SCENE";

// Started with kSceneVariable set (as the tests below start this very program under tmux),
// the program draws one scene on its terminal instead of running tests, waits for a key and
// ends with 0, or with 3 when the toolkit cannot start.
void runScene() {
    auto started = Terminal::start();
    if (!started.ok()) _exit(3);
    const bool utf8 = environmentIsUtf8();
    const Glyphs& glyphs = glyphsFor(utf8);
    Presenter presenter(!utf8);
    const Rect screen = presenter.screen();
    Canvas canvas(screen.width(), screen.height());
    drawBox(canvas, Rect{0, 0, 30, 6}, glyphs, "Scene");
    canvas.text(2, 1, "日本語|x", Style{});
    canvas.text(2, 2, "hot", Style{paletteColour(196)});
    canvas.text(2, 3, "title:\x1b]0;pwned\x07", Style{});
    canvas.text(2, 4, "READY", Style{Colour::Default, Colour::Default, true});
    presenter.present(canvas);
    wgetch(stdscr);
    started.value()->shutdown();
    _exit(0);
}

const bool sceneStarted = [] {
    if (std::getenv(kSceneVariable) != nullptr) runScene();
    return false;
}();

std::string selfPath() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

// The display column where `needle` starts on the captured row, counting wide characters as two.
int columnOf(const std::string& row, const std::string& needle) {
    const std::size_t at = row.find(needle);
    return at == std::string::npos ? -1 : text::textCells(row.substr(0, at));
}

std::string rowOfCapture(const std::string& capture, int row) {
    std::size_t start = 0;
    for (int i = 0; i < row; ++i) start = capture.find('\n', start) + 1;
    return capture.substr(start, capture.find('\n', start) - start);
}

TEST(PresenterScreenTest, AnEmulatorShowsTheCanvasAsDrawn) {
    ASSERT_FALSE(sceneStarted);
    const struct {
        const char* term;
        const char* lang;
        std::string textRow;  // row 1 from column 0
        int hotColour;
        std::string corner;
    } cases[] = {
        {"xterm-256color", "C.UTF-8", "│ 日本語|x", 196, "┌"},
        {"xterm", "C.UTF-8", "│ 日本語|x", 1, "┌"},
        {"xterm-256color", "C", "| ??????|x", 196, "+"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " " + c.lang);
        quillmoor::testing::TmuxSpec launch;
        launch.binary = selfPath();
        launch.env = {{"TERM", c.term}, {"LANG", c.lang}, {kSceneVariable, "1"}, {"PATH", "/usr/bin:/bin"}};
        quillmoor::testing::TmuxSession tmux(launch);
        ASSERT_TRUE(tmux.waitForText("READY")) << tmux.capture();
        const std::string plain = tmux.capture();
        const std::string row1 = rowOfCapture(plain, 1);
        EXPECT_EQ(row1.substr(0, c.textRow.size()), c.textRow) << plain;
        // The wide characters take two columns each, so what follows them stays in place.
        EXPECT_EQ(columnOf(row1, "|x"), 8) << plain;
        EXPECT_EQ(rowOfCapture(plain, 0).substr(0, c.corner.size()), c.corner) << plain;
        // Outside text is shown as text, and the window title stays as it was.
        EXPECT_NE(rowOfCapture(plain, 3).find("title:\\x1b]0;pwned\\x07"), std::string::npos) << plain;

        const quillmoor::testing::ScreenCells cells(tmux.capture(true));
        EXPECT_EQ(cells.at(2, 2).ch, "h");
        EXPECT_EQ(cells.at(2, 2).fg, c.hotColour);
        tmux.sendKeys({"q"});
        EXPECT_EQ(tmux.waitExit(), 0);
    }
}

}  // namespace
}  // namespace quillmoor::platform::dash
