// The chooser model: keys, the countdown, choosing, and the screen text in every colour mode.
#include "cmd/chooser.hpp"

#include <gtest/gtest.h>

namespace quillmoor::cmd {
namespace {

namespace menu = platform::menu;
using platform::color::Capability;

// Width and height keep their default 0, so `fitsWhole` answers true and `View` gives the whole
// text whatever the number of names. Labels stay empty, so the rows show the names themselves.
// Each call also makes a fresh `File` slot, so cases cannot see one another's choice.
host makeHost(std::vector<std::string> names, std::int64_t choice = 0, std::int64_t tic = 60) {
    host m;
    m.tic = tic;
    m.t = "choose db to load, \"l\" or enter will load your choice";
    m.choices = std::move(names);
    m.choice = choice;
    return m;
}

enum class CmdKind { None, Quit, Tick };

// Reduces a command to a value the tables can compare. A command that is neither a quit nor a
// one-second tick must be none: a timer with another interval or message records a failure here
// and still returns `None`, so it cannot pass for an expected `None`.
CmdKind kindOf(const menu::Cmd& c) {
    if (c.isQuit()) return CmdKind::Quit;
    // The order matters: `isTimer` comes first, so the interval and the message are asked of a
    // timer and of nothing else.
    if (c.isTimer() && c.interval() == std::chrono::seconds(1) && c.make().is<tickMsg>())
        return CmdKind::Tick;
    EXPECT_TRUE(c.isNone()) << "a timer that is not a one-second tick";
    return CmdKind::None;
}

// One key press: the cursor before and after it, and what must follow. An empty `wantFile` means
// the slot must still be empty afterwards.
struct KeyCase {
    const char* key;
    std::vector<std::string> names;
    std::int64_t choice;
    std::int64_t wantChoice;
    bool wantQuitting;
    CmdKind wantCmd;
    std::optional<std::string> wantFile;
};

TEST(Update, KeyTable) {
    const std::vector<std::string> three{"alpha", "beta", "gamma"};
    const KeyCase cases[] = {
        {"q", three, 1, 1, true, CmdKind::Quit, {}},
        {"esc", three, 0, 0, true, CmdKind::Quit, {}},
        {"ctrl+c", {}, 0, 0, true, CmdKind::Quit, {}},
        {"j", three, 0, 1, false, CmdKind::None, {}},
        {"down", three, 1, 2, false, CmdKind::None, {}},
        {"j", three, 2, 2, false, CmdKind::None, {}},
        {"down", three, 2, 2, false, CmdKind::None, {}},
        {"k", three, 2, 1, false, CmdKind::None, {}},
        {"up", three, 1, 0, false, CmdKind::None, {}},
        {"k", three, 0, 0, false, CmdKind::None, {}},
        {"up", three, 0, 0, false, CmdKind::None, {}},
        {"l", three, 1, 1, false, CmdKind::Quit, "beta"},
        {"enter", three, 2, 2, false, CmdKind::Quit, "gamma"},
        // An empty list: the cursor stays 0 and choosing does nothing.
        {"j", {}, 0, 0, false, CmdKind::None, {}},
        {"k", {}, 0, 0, false, CmdKind::None, {}},
        {"down", {}, 0, 0, false, CmdKind::None, {}},
        {"l", {}, 0, 0, false, CmdKind::None, {}},
        {"enter", {}, 0, 0, false, CmdKind::None, {}},
        // One entry stays highlighted.
        {"j", {"only"}, 0, 0, false, CmdKind::None, {}},
        {"down", {"only"}, 0, 0, false, CmdKind::None, {}},
        {"k", {"only"}, 0, 0, false, CmdKind::None, {}},
        {"up", {"only"}, 0, 0, false, CmdKind::None, {}},
        {"enter", {"only"}, 0, 0, false, CmdKind::Quit, "only"},
        // Names that mean nothing here.
        {"Q", three, 1, 1, false, CmdKind::None, {}},
        {"alt+q", three, 1, 1, false, CmdKind::None, {}},
        {"ctrl+j", three, 1, 1, false, CmdKind::None, {}},
        {"tab", three, 1, 1, false, CmdKind::None, {}},
        {"jj", three, 1, 1, false, CmdKind::None, {}},
        {"alt+up", three, 1, 1, false, CmdKind::None, {}},
        {"", three, 1, 1, false, CmdKind::None, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("key \"") + c.key + "\" with " + std::to_string(c.names.size()) + " names");
        // 37 differs from the default 60, so a key that reset the countdown would show up as well
        // as one that counted it down.
        host before = makeHost(c.names, c.choice, 37);
        auto [after, cmd] = Update(before, menu::Msg(menu::KeyMsg{c.key}));
        EXPECT_EQ(after.choice, c.wantChoice);
        EXPECT_EQ(after.Quitting, c.wantQuitting);
        EXPECT_EQ(kindOf(cmd), c.wantCmd);
        EXPECT_EQ(after.tic, 37);  // keys never touch the countdown
        EXPECT_EQ(after.choices, c.names);
        // `before` and `after` share one slot, because copying a `host` copies the shared pointer.
        // Taking the name here empties it for both, which is harmless since the next case builds
        // its own host.
        EXPECT_EQ(after.File.take(), c.wantFile);
        EXPECT_EQ(before.choice, c.choice);  // the given value is left as it was
        EXPECT_FALSE(before.Quitting);
    }
}

// The step from 1 to 0 still asks for another tick, so 0 is painted for a second; the tick that
// finds 0 closes the menu. A countdown starting at n therefore takes n + 1 ticks to close.
TEST(Update, Ticks) {
    struct Case {
        std::int64_t tic, wantTic;
        bool wantQuitting;
        CmdKind wantCmd;
    };
    for (auto c : {Case{60, 59, false, CmdKind::Tick}, Case{1, 0, false, CmdKind::Tick},
                   Case{0, 0, true, CmdKind::Quit}}) {
        // The cursor sits on the second name to show that a tick neither moves it nor chooses the
        // name under it, even when the countdown ends.
        auto [after, cmd] = Update(makeHost({"a", "b"}, 1, c.tic), menu::Msg(tickMsg{}));
        EXPECT_EQ(after.tic, c.wantTic) << "tic " << c.tic;
        EXPECT_EQ(after.Quitting, c.wantQuitting) << "tic " << c.tic;
        EXPECT_EQ(kindOf(cmd), c.wantCmd) << "tic " << c.tic;
        EXPECT_EQ(after.choice, 1);
        EXPECT_FALSE(after.File.full());
    }
}

TEST(Update, CountdownRunsSixtyTicksThenCloses) {
    // With colour on, escape codes would surround the number, and the search for the plain
    // countdown text below would find nothing.
    setupChooserStyles(Capability::NoColor);
    host m = makeHost({"a"});
    for (int i = 0; i < 60; ++i) {
        auto [next, cmd] = Update(m, menu::Msg(tickMsg{}));
        ASSERT_EQ(kindOf(cmd), CmdKind::Tick) << "tick " << i;
        m = next;
    }
    EXPECT_NE(View(m).find("menu exits in 0 seconds"), std::string::npos);
    // The sixty ticks above brought 60 down to 0; this is the sixty-first.
    auto [last, cmd] = Update(m, menu::Msg(tickMsg{}));
    EXPECT_EQ(kindOf(cmd), CmdKind::Quit);
    EXPECT_EQ(View(last), "leaving program...");
    EXPECT_FALSE(last.File.full());
}

// A plain string "q" is not a `KeyMsg`, so `isKey` rejects it and the menu stays open. The size
// message does record width and height; what must hold still is the countdown, the cursor and the
// open state.
TEST(Update, OtherMessagesChangeNothing) {
    host before = makeHost({"a", "b"}, 1, 12);
    for (const menu::Msg& msg :
         {menu::Msg(menu::WindowSizeMsg{80, 24}), menu::Msg(42), menu::Msg(std::string("q"))}) {
        auto [after, cmd] = Update(before, msg);
        EXPECT_EQ(kindOf(cmd), CmdKind::None);
        EXPECT_EQ(after.tic, 12);
        EXPECT_EQ(after.choice, 1);
        EXPECT_FALSE(after.Quitting);
    }
}

TEST(Update, SecondChoiceIsDroppedAndTheFirstNameStays) {
    NameSlot slot;
    host m = makeHost({"alpha", "beta"});
    // Set before the first `Update`, so every model derived from `m` carries this same slot and
    // the name can be read from outside the model.
    m.File = slot;
    auto [afterFirst, cmd1] = Update(m, menu::Msg(menu::KeyMsg{"enter"}));
    auto [moved, cmd2] = Update(afterFirst, menu::Msg(menu::KeyMsg{"j"}));
    auto [afterSecond, cmd3] = Update(moved, menu::Msg(menu::KeyMsg{"enter"}));
    EXPECT_EQ(kindOf(cmd1), CmdKind::Quit);
    EXPECT_EQ(kindOf(cmd3), CmdKind::Quit);
    EXPECT_EQ(afterSecond.choice, 1);
    // Choosing closes the menu through the quit command alone; `Quitting` is left for the quit
    // keys and the countdown.
    EXPECT_FALSE(afterSecond.Quitting);
    EXPECT_EQ(slot.take(), std::optional<std::string>("alpha"));  // the caller's copy sees it
    EXPECT_EQ(slot.take(), std::nullopt);
}

// The list is empty here, and the countdown starts all the same.
TEST(Init, StartsAOneSecondTick) {
    EXPECT_EQ(kindOf(Init(makeHost({}))), CmdKind::Tick);
    EXPECT_EQ(kindOf(tick()), CmdKind::Tick);
}

// Must stay the same text as the title set in `makeHost`, since the expected screens below begin
// with it.
const std::string title = "choose db to load, \"l\" or enter will load your choice";

// Two of the three newlines after the title end the title block, and the third opens the first
// row, as each row brings its own leading newline. Two names plus the seven other rows that
// `fitsWhole` counts make nine.
TEST(View, NineLinesWithoutColour) {
    setupChooserStyles(Capability::NoColor);
    EXPECT_EQ(View(makeHost({"alpha", "beta"}, 1, 42)),
              title +
                  "\n\n\n[ ] alpha\n[x] beta\n\nmenu exits in 42 seconds\n\n"
                  "j/k, up/down: select \xe2\x80\xa2 enter: choose \xe2\x80\xa2 q, esc: quit");
}

TEST(View, EmptyListAndQuitting) {
    setupChooserStyles(Capability::NoColor);
    // Without rows, the two newlines before the list meet the two after it, giving four in a row.
    EXPECT_EQ(View(makeHost({}, 0, 60)),
              title +
                  "\n\n\n\nmenu exits in 60 seconds\n\n"
                  "j/k, up/down: select \xe2\x80\xa2 enter: choose \xe2\x80\xa2 q, esc: quit");
    host quitting = makeHost({"alpha"});
    quitting.Quitting = true;
    EXPECT_EQ(View(quitting), "leaving program...");
}

TEST(View, NamesAreShownUnchanged) {
    setupChooserStyles(Capability::NoColor);
    std::string text = View(makeHost({"100%", "%s", "::1", "%d%%n"}, 2, 5));
    EXPECT_NE(text.find("\n[ ] 100%\n[ ] %s\n[x] ::1\n[ ] %d%%n\n\n"), std::string::npos) << text;
}

TEST(View, EachColourCapability) {
    const std::string hints = "j/k, up/down: select \xe2\x80\xa2 enter: choose \xe2\x80\xa2 q, esc: quit";
    struct Case {
        Capability cap;
        const char *c79, *c212, *c236, *c241;
    };
    const Case cases[] = {
        {Capability::Palette256, "38;5;79", "38;5;212", "38;5;236", "38;5;241"},
        {Capability::TrueColor, "38;5;79", "38;5;212", "38;5;236", "38;5;241"},
        {Capability::Basic16, "96", "35", "30", "90"},
    };
    for (const auto& c : cases) {
        // Needed before each `View`: `subtle` and `dot` hold colour codes worked out at set-up,
        // while `colorFg` looks at the capability on every call.
        setupChooserStyles(c.cap);
        auto sgr = [](const char* code, const std::string& s) {
            return "\x1b[" + std::string(code) + "m" + s + "\x1b[0m";
        };
        // The checked row is coloured together with its box, but in the countdown line just the
        // number is; the other row stays plain.
        std::string want = title + "\n\n\n[ ] alpha\n" + sgr(c.c212, "[x] beta") + "\n\nmenu exits in " +
                           sgr(c.c79, "42") + " seconds\n\n" + sgr(c.c241, "j/k, up/down: select") +
                           sgr(c.c236, " \xe2\x80\xa2 ") + sgr(c.c241, "enter: choose") +
                           sgr(c.c236, " \xe2\x80\xa2 ") + sgr(c.c241, "q, esc: quit");
        EXPECT_EQ(View(makeHost({"alpha", "beta"}, 1, 42)), want) << "capability " << int(c.cap);
        EXPECT_EQ(term(), c.cap);
        host quitting = makeHost({});
        quitting.Quitting = true;
        EXPECT_EQ(View(quitting), "leaving program...");
    }
    // The styles are one static object for the whole process, so this set-up has to replace what
    // the last case left behind.
    setupChooserStyles(Capability::NoColor);
    EXPECT_EQ(colorFg("x", "212"), "x");
    EXPECT_EQ(subtle()("hint"), "hint");
    EXPECT_EQ(dot(), " \xe2\x80\xa2 ");
}

// The colour code is captured when the style is made, so a later set-up changes new styles and
// leaves this one as it was.
TEST(MakeFgStyle, ResolvesTheColourWhenMade) {
    setupChooserStyles(Capability::Palette256);
    FgStyle style = makeFgStyle("212");
    setupChooserStyles(Capability::NoColor);
    EXPECT_EQ(style("x"), "\x1b[38;5;212mx\x1b[0m");
    EXPECT_EQ(makeFgStyle("212")("x"), "x");
}

// A copy points at the same slot: a name put through one is seen, refused a successor and taken
// through the other.
TEST(NameSlot, HoldsOneNameAndNeverWaits) {
    NameSlot slot;
    NameSlot copy = slot;
    EXPECT_FALSE(slot.full());
    EXPECT_TRUE(copy.put("first"));
    EXPECT_FALSE(slot.put("second"));
    EXPECT_TRUE(slot.full());
    EXPECT_EQ(slot.take(), std::optional<std::string>("first"));
    EXPECT_EQ(copy.take(), std::nullopt);
    NameSlot other;
    EXPECT_TRUE(other.put("x"));
    EXPECT_FALSE(slot.full());  // fresh slots do not share
}

}  // namespace
}  // namespace quillmoor::cmd
