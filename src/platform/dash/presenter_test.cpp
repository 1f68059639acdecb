// Tests of showing canvases on a real pseudo-terminal.
#include "platform/dash/presenter.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/color/color.hpp"
#include "platform/dash/terminal.hpp"
#include "pty_pair.hpp"

namespace quillmoor::platform::dash {
namespace {

// Presents canvases through curses on a pseudo-terminal and checks the bytes that come out of it.
// A test opens the toolkit for a terminal type, draws on the shared canvas, presents it and takes
// the output; each take must cover just one step, so output from starting and stopping is drained
// separately. Tests that go through several cases shut the toolkit down and clear the canvas
// between them, because both belong to the fixture.
class PresenterTest : public quillmoor::testing::PtyTest {
protected:
    // Starts the toolkit on the test's terminal with TERM set to `type`.
    void open(const char* type) {
        // TERM has to be set before the start, when curses looks up the terminal's abilities.
        setenv("TERM", type, 1);
        auto started = Terminal::start(pty.path());
        ASSERT_TRUE(started.ok()) << started.error();
        terminal = std::move(started.value());
        // Drops what the start itself sent, so the next take() holds only what the test caused.
        pty.take();
    }
    void TearDown() override {
        // The pointer is null when a test has already shut the toolkit down or the start failed.
        // The base class comes last, so the toolkit stops before the fixture that owns its
        // terminal is torn down.
        if (terminal) terminal->shutdown();
        PtyTest::TearDown();
    }
    std::unique_ptr<Terminal> terminal;
    Canvas canvas{80, 24};
};

TEST_F(PresenterTest, AnUnchangedCanvasSendsNothingAndAChangeSendsLittle) {
    // A failed ASSERT inside open() only leaves open(); this wrapper ends the test as well.
    ASSERT_NO_FATAL_FAILURE(open("xterm-256color"));
    Presenter presenter;
    canvas.text(2, 3, "sessions 42", Style{Colour::Green});
    // The text is 40 characters and the dots 40 more, so the row reaches the bottom right cell,
    // where curses reports an error for the cursor although the cell is written.
    canvas.text(0, 23, "last row, to the last cell of the screen" + std::string(40, '.'), Style{});
    presenter.present(canvas);
    const std::string first = pty.take();
    EXPECT_NE(first.find("sessions 42"), std::string::npos) << ::testing::PrintToString(first);

    presenter.present(canvas);
    EXPECT_EQ(pty.take(), "");

    // "sessions 42" starts at column 2, so its last digit is at column 12 and this one cell turns
    // it into 43.
    canvas.text(12, 3, "3", Style{Colour::Green});
    presenter.present(canvas);
    const std::string change = pty.take();
    EXPECT_NE(change.find('3'), std::string::npos) << ::testing::PrintToString(change);
    EXPECT_EQ(change.find("sessions"), std::string::npos) << ::testing::PrintToString(change);
    // The limit leaves room for a cursor move and a colour change around the digit, but not for a
    // redrawn row.
    EXPECT_LT(change.size(), 40u) << ::testing::PrintToString(change);

    // After invalidate() the whole screen goes out again.
    presenter.invalidate();
    presenter.present(canvas);
    EXPECT_NE(pty.take().find("sessions 43"), std::string::npos);
}

TEST_F(PresenterTest, PaletteColoursAreFittedToTheTerminal) {
    // Palette colour 196 goes out unchanged with 256 colours and becomes red, index 1, with 8.
    // Each case also rules out the sequence of the other.
    const struct {
        const char* term;
        const char* expected;  // the colour sequence that must appear
        const char* absent;    // one that must not
    } cases[] = {
        {"xterm-256color", "38;5;196m", "\x1b[31m"},
        {"xterm", "\x1b[31m", "38;5;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term);
        ASSERT_NO_FATAL_FAILURE(open(c.term));
        // A new Presenter for each start begins with no remembered colour pairs, so they are made
        // again for the terminal just opened.
        Presenter presenter;
        EXPECT_EQ(presenter.colours(), std::string(c.term) == "xterm" ? 8 : 256);
        canvas.clear();
        canvas.text(0, 0, "hot", Style{paletteColour(196)});
        presenter.present(canvas);
        const std::string out = pty.take();
        EXPECT_NE(out.find(c.expected), std::string::npos) << ::testing::PrintToString(out);
        EXPECT_EQ(out.find(c.absent), std::string::npos) << ::testing::PrintToString(out);
        EXPECT_NE(out.find("hot"), std::string::npos);
        terminal->shutdown();
        // With the pointer empty, TearDown() does not shut the same toolkit down twice.
        terminal.reset();
        pty.take();
    }
}

TEST_F(PresenterTest, WideCharactersGoOutWholeOrAsQuestionMarksInAscii) {
    const struct {
        bool ascii;
        const char* present;
        const char* absent;
    } cases[] = {
        {false, "é日本x", "?"},
        {true, "????x", "日"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ascii);
        ASSERT_NO_FATAL_FAILURE(open("xterm-256color"));
        Presenter presenter(c.ascii);
        canvas.clear();
        canvas.text(5, 5, "é日本x", Style{});
        presenter.present(canvas);
        const std::string out = pty.take();
        EXPECT_NE(out.find(c.present), std::string::npos) << ::testing::PrintToString(out);
        EXPECT_EQ(out.find(c.absent), std::string::npos) << ::testing::PrintToString(out);
        terminal->shutdown();
        terminal.reset();
        pty.take();
    }
}

TEST_F(PresenterTest, InAsciiOnlyAsciiBytesGoOutMarksIncluded) {
    // An 8-bit terminal reads bytes 0x80 to 0x9F as controls (0x9B is CSI): a combining mark's
    // UTF-8 (U+0301 is CC 81) must not reach it, so a cell holding one shows "?" like any other
    // character beyond ASCII.
    ASSERT_NO_FATAL_FAILURE(open("xterm-256color"));
    Presenter presenter(true);
    // The letters e and a are ASCII, but the marks in their cells are not, so each such cell
    // becomes a single "?" however many marks it holds.
    canvas.text(0, 1, "ne\u0301e|a\u0308\u0323|\u1e9b\u0323|", Style{});
    presenter.present(canvas);
    const std::string out = pty.take();
    EXPECT_NE(out.find("n?e|?|?|"), std::string::npos) << ::testing::PrintToString(out);
    // The unsigned type matters: as a signed char, a byte from 0x80 up would be negative and pass
    // the comparison.
    for (unsigned char byte : out) ASSERT_LT(byte, 0x80) << ::testing::PrintToString(out);
}

TEST_F(PresenterTest, TextFromOutsideReachesTheTerminalOnlyAsText) {
    ASSERT_NO_FATAL_FAILURE(open("xterm-256color"));
    Presenter presenter;
    // The literal is split after \x9b because a hex escape takes in every hex digit that follows,
    // and would swallow the "31". The bytes C2 9B are the UTF-8 form of the control U+009B, while
    // FF is not valid UTF-8 at all; both must come out as written escapes.
    canvas.text(0, 2,
                "select '\x1b]0;title\x07' \x1b[2J \xc2\x9b"
                "31m \xff",
                Style{});
    presenter.present(canvas);
    const std::string out = pty.take();
    EXPECT_NE(out.find("select '\\x1b]0;title\\x07' \\x1b[2J \\x9b31m \\xff"), std::string::npos)
        << ::testing::PrintToString(out);
    EXPECT_EQ(out.find("\x1b]0;"), std::string::npos);
    EXPECT_EQ(out.find("\x07"), std::string::npos);
    EXPECT_EQ(out.find("\xc2\x9b"), std::string::npos);
    EXPECT_EQ(out.find("\xff"), std::string::npos);
}

}  // namespace
}  // namespace quillmoor::platform::dash
