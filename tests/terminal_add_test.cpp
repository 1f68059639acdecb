// The add command's form on a real terminal: layout, colours, keys, mouse and what it leaves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "process.hpp"
#include "pty.hpp"
#include "screen_cells.hpp"
#include "tmux.hpp"

namespace quillmoor::testing {
namespace {

namespace fs = std::filesystem;

// Runs the add command on a terminal and checks the screen, the saved profile, the exit status and
// the terminal's state afterwards. Most tests use the AddForm fixture, whose start() returns a
// tmux session once the form is drawn and the cursor is in the first field. Input is handled some
// time after it is sent, so tests poll for a cursor position or a colour before they go on. The
// last three do without tmux: two read raw output and modes from a pseudo-terminal, and one has no
// controlling terminal.
const std::string blankMessage = "blank value provided. unable to save config, please retry.\n";

std::string hostsDir(const TempDir& home) { return home.path() + "/.quillmoor/hosts"; }

// Gives the expected file byte for byte: key order, one-space indent and no final line feed all
// count. Values go in unescaped, so pass only text that JSON needs no escapes for.
std::string profileBytes(const std::string& secret, const std::string& host, const std::string& db,
                         const std::string& user) {
    return "{\n \"secret\": \"" + secret + "\",\n \"hostname\": \"" + host + "\",\n \"databaseName\": \"" +
           db + "\",\n \"username\": \"" + user + "\"\n}";
}

// A SGR mouse report for a left button going down or up at a 0-based cell.
std::string sgrMouse(int col, int row, bool press) {
    // Reports count from 1, so cell (17, 4) is sent as ESC[<0;18;5M for the press and the same
    // with a final m for the release.
    return "\x1b[<0;" + std::to_string(col + 1) + ";" + std::to_string(row + 1) + (press ? "M" : "m");
}

// The cursor moves when a key has been handled, which makes its position a sign that it is time to
// send more.
bool waitForCursor(TmuxSession& s, std::pair<int, int> at, int timeoutMs = 3000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (s.cursor() == at) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Polls the coloured screen until `ready` holds; gives the last screen either way.
ScreenCells waitForScreen(TmuxSession& s, const std::function<bool(const ScreenCells&)>& ready,
                          int timeoutMs = 3000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    ScreenCells screen(s.capture(true));
    // The screen is tested before the clock, so a screen that is ready at the first look is
    // accepted whatever the time-out. A time-out is not reported; callers must check the screen
    // they get.
    while (!ready(screen) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        screen = ScreenCells(s.capture(true));
    }
    return screen;
}

// Cell (4, 10) is the S of Save on an 80 by 24 screen; its background goes from 12 to 15 when the
// button gets the focus.
bool saveFocused(const ScreenCells& screen) { return screen.at(4, 10).bg == 15; }

class AddForm : public ::testing::Test {
protected:
    std::unique_ptr<TmuxSession> start(int cols = 80, int rows = 24,
                                       std::optional<std::string> stdoutPath = {}) {
        TmuxSpec setup;
        setup.args = {"add"};
        setup.env = baseEnv(home.path());
        setup.cols = cols;
        setup.rows = rows;
        setup.stdoutPath = std::move(stdoutPath);
        auto s = std::make_unique<TmuxSession>(setup);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return the session.
        EXPECT_TRUE(s->waitForText("define database")) << s->capture();
        EXPECT_TRUE(waitForCursor(*s, {15, 2})) << s->capture();
        return s;
    }
    // Belongs to the fixture, so each test has its own home and the directory outlives the session
    // the test holds.
    TempDir home;
};

// Colours are palette numbers: 8 is the grey ground, 11 the yellow of title and labels, 12 blue
// and 15 white.
TEST_F(AddForm, LayoutAndColours) {
    auto s = start();
    ScreenCells screen(s->capture(true));

    // The corner and the 15 characters of the title fill columns 0 to 15, so the line runs from 16
    // to 78 and the right corner is at 79.
    std::string top = "╔define database";
    for (int c = 16; c < 79; ++c) top += "═";
    EXPECT_EQ(screen.text(0, 0, 79), top + "╗");
    EXPECT_EQ(screen.at(0, 23).ch, "╚");
    EXPECT_EQ(screen.at(79, 23).ch, "╝");
    EXPECT_EQ(screen.at(0, 12).ch, "║");
    EXPECT_EQ(screen.at(79, 12).ch, "║");
    EXPECT_EQ(screen.at(40, 23).ch, "═");

    const char* labels[] = {"hostname", "databaseName", "username", "password"};
    for (int i = 0; i < 4; ++i) {
        // Items take every second row: the fields are on 2, 4, 6 and 8, and the buttons on 10.
        int row = 2 + 2 * i;
        std::string label = labels[i];
        // The label area is 13 columns wide, 2 to 14. The longest label, databaseName, has 12
        // characters, which leaves one blank before the field at 15.
        EXPECT_EQ(screen.text(row, 2, 14), label + std::string(13 - label.size(), ' ')) << row;
        EXPECT_EQ(screen.at(2, row).fg, 11) << row;
        EXPECT_EQ(screen.at(2, row).bg, 8) << row;
        EXPECT_EQ(screen.at(15, row).bg, 12) << row;  // field: columns 15..77
        EXPECT_EQ(screen.at(77, row).bg, 12) << row;
        EXPECT_EQ(screen.at(14, row).bg, 8) << row;
        EXPECT_EQ(screen.at(78, row).bg, 8) << row;
        EXPECT_EQ(screen.at(5, row + 1).bg, 8) << row;  // the empty row between items
    }
    EXPECT_EQ(screen.text(10, 1, 19), "   Save     Quit   ");
    // Save covers columns 2 to 9 and Quit 11 to 18, each word with two blanks on either side;
    // column 10 between them is grey.
    for (int c : {2, 4, 9, 11, 13, 18}) {
        EXPECT_EQ(screen.at(c, 10).bg, 12) << c;
    }
    EXPECT_EQ(screen.at(4, 10).fg, 15);
    EXPECT_EQ(screen.at(10, 10).bg, 8);
    EXPECT_EQ(screen.at(19, 10).bg, 8);

    // Border white and title yellow, both on the default background; grey everywhere inside.
    EXPECT_EQ(screen.at(0, 0).fg, 15);
    EXPECT_EQ(screen.at(0, 0).bg, -1);
    EXPECT_EQ(screen.at(79, 12).fg, 15);
    EXPECT_EQ(screen.at(79, 12).bg, -1);
    EXPECT_EQ(screen.at(1, 0).fg, 11);
    EXPECT_EQ(screen.at(1, 0).bg, -1);
    EXPECT_EQ(screen.at(1, 1).bg, 8);
    EXPECT_EQ(screen.at(78, 22).bg, 8);

    // Typed text is white on blue; the focused button is blue on white.
    s->sendKeys({"ab", "Tab", "Tab", "Tab", "Tab"});
    // Four Tabs lead from hostname to Save. Keys are handled in order, so once Save has the focus
    // the typed "ab" is on the screen as well.
    ScreenCells focused = waitForScreen(*s, saveFocused);
    EXPECT_EQ(focused.at(15, 2).fg, 15);
    EXPECT_EQ(focused.at(15, 2).bg, 12);
    EXPECT_EQ(focused.at(4, 10).fg, 12);
    EXPECT_EQ(focused.at(4, 10).bg, 15);
    EXPECT_EQ(focused.at(13, 10).fg, 15);
    EXPECT_EQ(focused.at(13, 10).bg, 12);
}

TEST_F(AddForm, PasswordIsMaskedAndSavedAsTyped) {
    auto s = start();
    s->sendKeys({"db1", "Tab", "sales", "Tab", "ops", "Tab", "s3cret"});
    ASSERT_TRUE(s->waitForText("******")) << s->capture();
    // Seven columns are compared for six characters, so one asterisk too many would fail.
    EXPECT_EQ(ScreenCells(s->capture()).text(8, 15, 21), "****** ");
    EXPECT_EQ(s->capture().find("s3cret"), std::string::npos);
    EXPECT_EQ(s->cursor(), std::pair(21, 8));
    s->sendKeys({"Enter"});  // password -> Save
    // The first Enter only moves the focus; the second is sent once Save is seen to have it.
    EXPECT_TRUE(saveFocused(waitForScreen(*s, saveFocused)));
    s->sendKeys({"Enter"});  // Save closes
    EXPECT_EQ(s->waitExit(), 0);
    // The file is named after the hostname and holds the password itself, not the asterisks.
    EXPECT_EQ(readFile(hostsDir(home) + "/db1"), profileBytes("s3cret", "db1", "sales", "ops"));
}

TEST_F(AddForm, BackTabWrapsAndEscapeReturnsToTheFirstField) {
    auto s = start();
    s->sendKeys({"BTab"});  // from hostname back to Quit
    // Column 13 is the Q of Quit, the last stop in the focus order.
    ScreenCells onQuit = waitForScreen(*s, [](const ScreenCells& sc) { return sc.at(13, 10).bg == 15; });
    EXPECT_EQ(onQuit.at(13, 10).bg, 15);
    EXPECT_EQ(onQuit.at(4, 10).bg, 12);
    s->sendKeys({"Tab"});  // Quit wraps to hostname
    ASSERT_TRUE(waitForCursor(*s, {15, 2}));
    s->sendKeys({"Tab", "Tab"});
    // Row 6 is username, two Tabs on from hostname, so the Escape below has to jump back over more
    // than one field.
    ASSERT_TRUE(waitForCursor(*s, {15, 6}));
    s->sendKeys({"Escape"});
    ASSERT_TRUE(waitForCursor(*s, {15, 2}));
    s->sendKeys({"x"});
    ASSERT_TRUE(waitForCursor(*s, {16, 2}));
    // The blank after x shows that the field held nothing else.
    EXPECT_EQ(ScreenCells(s->capture()).text(2, 15, 16), "x ");
}

TEST_F(AddForm, ClickOnAFieldFocusesItAtTheCharacter) {
    auto s = start();
    // Escape takes the focus back to hostname, so the click has to move it and not just the
    // cursor.
    s->sendKeys({"Tab", "abcd", "Escape"});
    ASSERT_TRUE(waitForCursor(*s, {15, 2}));
    // The field starts at column 15, so column 17 is its third character; X then goes in before
    // the c.
    s->sendBytes(sgrMouse(17, 4, true) + sgrMouse(17, 4, false));  // on "c" of databaseName
    ASSERT_TRUE(waitForCursor(*s, {17, 4}));
    s->sendKeys({"X"});
    EXPECT_TRUE(s->waitForText("abXcd")) << s->capture();
}

TEST_F(AddForm, EditingKeysFromTheTerminal) {
    auto s = start();
    auto fieldShows = [&](const std::string& text) {
        // Padding to 20 columns makes leftovers of deleted text fail the comparison. The text must
        // not be longer than 20, or the unsigned subtraction wraps round.
        std::string padded = text + std::string(20 - text.size(), ' ');
        ScreenCells screen =
            waitForScreen(*s, [&](const ScreenCells& sc) { return sc.text(2, 15, 34) == padded; });
        return screen.text(2, 15, 34) == padded;
    };
    // Two steps back by word, one with M-b and one with M-Left, go from the end to "three" and
    // then to "two", where X is typed.
    s->sendKeys({"one two three", "M-b", "M-Left", "X"});
    EXPECT_TRUE(fieldShows("one Xtwo three"));
    // M-Right goes on to the start of "three", M-x types a plain x there, and M-a goes to the
    // start of the text for the Y.
    s->sendKeys({"M-Right", "M-x", "M-a", "Y"});
    EXPECT_TRUE(fieldShows("Yone Xtwo xthree"));
    // C-w removes "xthree" and BSpace the blank before it.
    s->sendKeys({"C-e", "C-w", "BSpace"});
    EXPECT_TRUE(fieldShows("Yone Xtwo"));
    // A blank left over from the step above would be hidden by the padding, but it shows here:
    // only from the end of "Yone Xtwo" do two steps left put the cursor on the w that DC deletes.
    s->sendKeys({"Left", "Left", "DC", "Up", "Down"});
    EXPECT_TRUE(fieldShows("Yone Xto"));
    // C-k cuts all after the Y, C-h takes back the q, and M-f and M-e at the end of the text must
    // type nothing before the r.
    s->sendKeys({"Home", "Right", "C-k", "End", "q", "C-h", "M-f", "M-e", "r"});
    EXPECT_TRUE(fieldShows("Yr"));
    // The cursor is at the start when C-u comes, yet both characters go: it clears the whole
    // field, not just the part before the cursor.
    s->sendKeys({"C-a", "C-u", "z"});
    EXPECT_TRUE(fieldShows("z"));
    EXPECT_EQ(s->cursor(), std::pair(16, 2));
}

TEST_F(AddForm, BytesThatNameNoKeyAreIgnoredAndAPasteIsTypedOnly) {
    auto s = start();
    auto fieldShows = [&](const std::string& text) {
        std::string padded = text + std::string(20 - text.size(), ' ');
        ScreenCells screen =
            waitForScreen(*s, [&](const ScreenCells& sc) { return sc.text(2, 15, 34) == padded; });
        return screen.text(2, 15, 34) == padded;
    };
    // 0xFF, a Latin-1 e-acute and F5 type nothing, and the form goes on.
    s->sendBytes(
        "\xff"
        "a\xe9"
        "b\x1b[15~c");
    EXPECT_TRUE(fieldShows("abc"));
    // Pasted text is typed; its Tab and Enter neither move the focus nor close the form.
    s->sendBytes("\x1b[200~d\te\r\x1b[201~");
    // ESC[200~ and ESC[201~ mark the start and end of a paste. Its Tab and carriage return are
    // dropped, so d and e join the abc already there.
    EXPECT_TRUE(fieldShows("abcde"));
    // Five characters from column 15 put the cursor at 20, still on the hostname row.
    EXPECT_TRUE(waitForCursor(*s, {20, 2})) << s->capture();
}

// One way to close the form, sent while the password field has the focus, and the name shown when
// it fails.
struct CloseCase {
    const char* name;
    std::function<void(TmuxSession&)> close;
};

// Quit and Ctrl-C save just as Save does: each case must end with status 0 and the same file.
TEST_F(AddForm, EveryWayOfClosingRunsTheSaveStep) {
    const CloseCase cases[] = {
        {"Save by Enter",
         [](TmuxSession& s) {
             // From the password field one Tab reaches Save, and two reach Quit.
             s.sendKeys({"Tab", "Enter"});
         }},
        {"Quit by Enter",
         [](TmuxSession& s) {
             s.sendKeys({"Tab", "Tab", "Enter"});
         }},
        {"Ctrl-C in a field", [](TmuxSession& s) { s.sendKeys({"C-c"}); }},
        {"click on Save",
         [](TmuxSession& s) { s.sendBytes(sgrMouse(5, 10, true) + sgrMouse(5, 10, false)); }},
        {"click on Quit",
         [](TmuxSession& s) { s.sendBytes(sgrMouse(18, 10, true) + sgrMouse(18, 10, false)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one home, so the last case's file has to go; otherwise it would pass for
        // the work of a case that saved nothing.
        fs::remove_all(hostsDir(home));
        fs::create_directories(hostsDir(home));
        auto s = start();
        s->sendKeys({"db1", "Tab", "sales", "Tab", "ops", "Tab", "pw"});
        // Two typed characters put the cursor at 15 + 2 = 17; the form is closed only after all
        // the text has arrived.
        ASSERT_TRUE(waitForCursor(*s, {17, 8})) << s->capture();
        c.close(*s);
        EXPECT_EQ(s->waitExit(), 0);
        EXPECT_EQ(readFile(hostsDir(home) + "/db1"), profileBytes("pw", "db1", "sales", "ops"));
        // Read and write for the owner alone, since the file holds the password as plain text.
        EXPECT_EQ(fs::status(hostsDir(home) + "/db1").permissions(),
                  fs::perms::owner_read | fs::perms::owner_write);
    }
}

TEST_F(AddForm, DragBetweenButtonsDoesNotClose) {
    auto s = start();
    // Pressed on Save at column 5 and let go on Quit at column 14: a click needs both on the same
    // button.
    s->sendBytes(sgrMouse(5, 10, true) + sgrMouse(14, 10, false));
    // That nothing happens cannot be polled for, so a wrongly closing form is given time to end
    // first.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(s->waitExit(50));
    EXPECT_EQ(s->cursor(), std::pair(15, 2));
}

TEST_F(AddForm, FormShowsOnTheTerminalWhileStandardOutputGoesToAFile) {
    std::string out = home.path() + "/out.txt";
    auto s = start(80, 24, out);
    // No field has been filled, so closing gives the blank-value message and saves no profile, yet
    // the status is 0.
    s->sendKeys({"C-c"});
    EXPECT_EQ(s->waitExit(), 0);
    // The file must hold the message and nothing else, so a single drawing sequence sent to
    // standard output would fail here.
    EXPECT_EQ(readFile(out), blankMessage);
    EXPECT_EQ(s->capture().find("blank value"), std::string::npos);
    EXPECT_TRUE(listDir(hostsDir(home)).empty());
}

TEST_F(AddForm, RedrawsAtTheNewSize) {
    auto s = start();
    s->sendKeys({"abc"});
    ASSERT_TRUE(waitForCursor(*s, {18, 2}));
    s->resize(60, 20);
    // At 60 by 20 the last cell is (59, 19); the corner shows up there once the form has been
    // drawn at the new size.
    ScreenCells screen = waitForScreen(*s, [](const ScreenCells& sc) { return sc.at(59, 19).ch == "╝"; });
    EXPECT_EQ(screen.at(0, 19).ch, "╚");
    EXPECT_EQ(screen.at(59, 19).ch, "╝");
    EXPECT_EQ(screen.at(59, 0).ch, "╗");
    EXPECT_EQ(screen.text(2, 15, 17), "abc");
    // The border is at 59 and a grey column at 58, so the field ends at 57, just as it ends at 77
    // on 80 columns.
    EXPECT_EQ(screen.at(57, 2).bg, 12);  // the field now ends at the content edge
    EXPECT_EQ(screen.at(58, 2).bg, 8);
    EXPECT_EQ(s->cursor(), std::pair(18, 2));
}

TEST_F(AddForm, ShortTerminalShiftsRowsToTheFocus) {
    auto s = start(80, 10);  // content rows 2..7
    EXPECT_EQ(ScreenCells(s->capture()).text(2, 2, 9), "hostname");
    s->sendKeys({"Tab", "Tab", "Tab", "Tab"});  // to Save, on the ninth content row
    // Save would be on row 10, but the last content row is 7, so the rows move up by three. That
    // brings password from row 8 to row 5.
    ScreenCells screen = waitForScreen(*s, [](const ScreenCells& sc) { return sc.at(4, 7).bg == 15; });
    EXPECT_EQ(screen.text(7, 2, 18), "  Save     Quit  ");
    EXPECT_EQ(screen.at(4, 7).bg, 15);
    EXPECT_EQ(screen.text(5, 2, 9), "password");
}

TEST_F(AddForm, EightColourTerminalGetsTheDarkHalfOfThePalette) {
    TmuxSpec setup;
    setup.args = {"add"};
    setup.env = baseEnv(home.path());
    // TERM has to change before the program starts, so this test builds its own session instead of
    // calling start().
    setup.env["TERM"] = "xterm";
    TmuxSession s(setup);
    ASSERT_TRUE(s.waitForText("define database")) << s.capture();
    // The expected numbers are those of the full palette less 8: 11 becomes 3, 15 becomes 7, 12
    // becomes 4 and 8 becomes 0.
    ScreenCells screen(s.capture(true));
    EXPECT_EQ(screen.at(1, 0).fg, 3);   // title: yellow
    EXPECT_EQ(screen.at(0, 0).fg, 7);   // border: white
    EXPECT_EQ(screen.at(2, 2).fg, 3);   // label
    EXPECT_EQ(screen.at(2, 2).bg, 0);   // grey has no 8-colour match: black
    EXPECT_EQ(screen.at(20, 2).bg, 4);  // field: blue
    EXPECT_EQ(screen.at(4, 10).bg, 4);
}

TEST_F(AddForm, BoxCharactersEvenUnderANonUtf8Locale) {
    TmuxSpec setup;
    setup.args = {"add"};
    setup.env = baseEnv(home.path());
    // This reaches the program only; tmux itself runs with a UTF-8 locale and can still show the
    // box characters.
    setup.env["LANG"] = "C";
    TmuxSession s(setup);
    ASSERT_TRUE(s.waitForText("╔define database═")) << s.capture();
    s.sendKeys({"é"});
    // The five blanks are the rest of the 13-column label area. One é followed by a blank shows
    // that its two bytes were taken as one character.
    EXPECT_TRUE(s.waitForText("hostname     é ")) << s.capture();
}

TEST(AddFormPty, TerminalIsGivenBackBeforeTheMessage) {
    TempDir home;
    PtySpec setup;
    setup.args = {"add"};
    setup.env = baseEnv(home.path());
    setup.stdinPath = "/dev/null";  // keys come from the terminal, not from standard input
    PtySession p(setup);
    ASSERT_TRUE(p.waitFor("define database")) << p.output();
    EXPECT_FALSE(sameModes(p.modes(), freshPtyModes()));  // raw while the form is open
    // In raw mode this byte reaches the form as the Ctrl-C key and raises no signal, hence status
    // 0 and not 128 plus a signal number.
    p.send("\x03");
    EXPECT_EQ(p.wait(), 0);
    EXPECT_TRUE(sameModes(p.modes(), freshPtyModes()));

    const std::string& out = p.output();
    std::size_t message = out.find("blank value provided.");
    ASSERT_NE(message, std::string::npos) << out;
    // Everything the form switched on is switched off again, before the message.
    for (const char* undo : {"\x1b[?1049l", "\x1b[?1006;1000l", "\x1b[?25h", "\x1b[?1l"}) {
        // These leave the alternate screen, stop mouse reports, show the cursor and reset the
        // cursor keys. The last occurrence counts, so a sequence sent again after the message
        // would fail.
        std::size_t at = out.rfind(undo);
        EXPECT_NE(at, std::string::npos) << undo;
        EXPECT_LT(at, message) << undo;
    }
    // The substring runs to the end, so nothing may follow the message. Its line feed arrives as
    // CR LF because the terminal's output processing is on again.
    EXPECT_EQ(out.substr(message), "blank value provided. unable to save config, please retry.\r\n");
}

// A TERM value and the message expected for it, ending in CR LF because it is read from a
// terminal.
struct StartFailure {
    const char* term;
    std::string error;
};

TEST(AddFormPty, FormThatCannotStartEndsWithStatusTwo) {
    const StartFailure cases[] = {
        {"nosuchterminal", "terminal type \"nosuchterminal\" is not known\r\n"},
        {"dumb", "terminal type \"dumb\" has no colours\r\n"},
        {"", "terminal type is not set (TERM is empty)\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term);
        // A new home for each case, so the log checked below can only come from this run.
        TempDir home;
        PtySpec setup;
        setup.args = {"add"};
        setup.env = baseEnv(home.path());
        setup.env["TERM"] = c.term;
        // The terminal library keeps a small allocation when it rejects a terminal type; under
        // the leak checker that one is expected.
        writeFile(home.path() + "/lsan.supp", "leak:new_prescr\n");
        setup.env["LSAN_OPTIONS"] = "suppressions=" + home.path() + "/lsan.supp";
        PtySession p(setup);
        EXPECT_EQ(p.wait(), 2);
        EXPECT_NE(p.output().find(c.error), std::string::npos) << p.output();
        EXPECT_TRUE(sameModes(p.modes(), freshPtyModes()));
        // A log that was never created passes like an empty one.
        EXPECT_EQ(readFile(home.path() + "/.quillmoor/logs/log").value_or(""), "");
    }
}

TEST(AddFormProcess, NoControllingTerminal) {
    TempDir home;
    ProcessSpec setup;
    setup.args = {"add"};
    setup.env = baseEnv(home.path());
    ProcessResult r = runQuillmoor(setup);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // The system's text for ENXIO, which opening /dev/tty gives to a process without a controlling
    // terminal. It ends in a plain line feed, as no terminal is there to add a carriage return.
    EXPECT_EQ(r.err, "open /dev/tty: no such device or address\n");
    EXPECT_EQ(readFile(home.path() + "/.quillmoor/logs/log").value_or(""), "");
    EXPECT_TRUE(listDir(home.path() + "/.quillmoor/hosts").empty());
}

}  // namespace
}  // namespace quillmoor::testing
