// `quillmoor load` end to end on a real terminal: choosing, quitting, refused profiles,
// broken terminals and input, and the terminal's modes after every ending.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "detached_pty.hpp"
#include "process.hpp"
#include "pty.hpp"
#include "tmux.hpp"

namespace quillmoor::testing {
namespace {
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kProfile =
    "{\n  \"secret\": \"pw\",\n  \"hostname\": \"127.0.0.1\",\n  \"databaseName\": \"app\",\n"
    "  \"username\": \"watcher\"\n}";
// Stops before the number of seconds, so it matches whatever the countdown shows. Tests wait for
// it before sending keys, which shows that the menu has been drawn.
const std::string kFirstFrame = "menu exits in ";
const std::string kLeaving = "leaving program...";
// Ends at "loaded=" so that a test can append the profile's name and compare the whole line.
const std::string kLoadedDetail = "level=info msg=\"config loading to ui\" loaded=";
// These are compared by equality and in this order, so the space after the opening quote of each
// message counts too.
const std::vector<std::string> kDashboardLines = {
    "level=info msg=\" query for session\" query=sessions.Limit",
    "level=info msg=\" query for session\" query=sessions.Query",
    "level=info msg=\" query for session\" query=sessions.Current",
    "level=info msg=\" query for session\" query=sessions.identification",
};

// The complete log of a successful load: the choice first, then the dashboard's entries. Tests
// compare it with all of logLines(), so an extra, missing or reordered line fails.
std::vector<std::string> loadedThenDashboard(const std::string& name) {
    std::vector<std::string> lines{kLoadedDetail + name};
    lines.insert(lines.end(), kDashboardLines.begin(), kDashboardLines.end());
    return lines;
}

// A home whose workspace already has a profile directory to fill.
class LoadTest : public ::testing::Test {
protected:
    // The environment is kept as a member so that a test can change it before it builds a spec.
    LoadTest() {
        fs::create_directories(hosts());
        env_ = baseEnv(home_.path());
    }
    std::string hosts() const { return home_.path() + "/.quillmoor/hosts"; }
    std::string logPath() const { return home_.path() + "/.quillmoor/logs/log"; }
    void addProfile(const std::string& name, const std::string& content) {
        writeFile(hosts() + "/" + name, content);
    }

    // Copies `env_` at the time of the call: changes to `env_` must come first, while changes to
    // the returned spec stay with that one run.
    PtySpec ptySpec(std::vector<std::string> args = {"load"}) const {
        PtySpec s;
        s.args = std::move(args);
        s.env = env_;
        return s;
    }
    std::unique_ptr<PtySession> start(PtySpec s) { return std::make_unique<PtySession>(std::move(s)); }

    // The log's lines from "level=" on: time stamps differ from run to run.
    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        // A log that was never created reads the same as an empty one, so checks that nothing was
        // recorded accept both.
        const auto content = readFile(logPath());
        if (!content) return lines;
        size_t start = 0;
        while (start < content->size()) {
            size_t end = content->find('\n', start);
            // A last line without a newline is still returned, so a partly written entry would not
            // go unnoticed.
            if (end == std::string::npos) end = content->size();
            std::string line = content->substr(start, end - start);
            const size_t level = line.find("level=");
            // `time="..." level=info msg="x"` becomes `level=info msg="x"`. A line without
            // "level=" is kept whole, so unexpected text still breaks the comparison.
            lines.push_back(level == std::string::npos ? line : line.substr(level));
            start = end + 1;
        }
        return lines;
    }

    TempDir home_;
    std::map<std::string, std::string> env_;
};

// The names of the menu in the order the first frame shows them.
std::vector<std::string> rowOrder(const std::string& output, std::vector<std::string> names) {
    // Sorts by where "] name" first appears in the output, so the tests need not assume how the
    // menu orders its profiles. Each name must have been drawn already: one not found compares as
    // npos and sorts last.
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        return output.find("] " + a) < output.find("] " + b);
    });
    return names;
}

TEST_F(LoadTest, ChoosingWithJKAndEnterRecordsTheLoadBeforeTheDashboardEntries) {
    addProfile("alpha", kProfile);
    addProfile("beta", kProfile);
    auto pty = start(ptySpec());
    ASSERT_TRUE(pty->waitFor(kFirstFrame)) << pty->output();
    // The countdown text and the rows may arrive in separate reads; without this wait rowOrder
    // could run before beta is there.
    ASSERT_TRUE(pty->waitFor("] beta")) << pty->output();
    const auto order = rowOrder(pty->output(), {"alpha", "beta"});

    // The output keeps growing during the session, so each wait searches from a mark taken just
    // before the key. Otherwise the first frame's "[x] " row could satisfy the later wait for
    // order[0] before "k" had any effect.
    size_t mark = pty->output().size();
    pty->send("j");
    ASSERT_TRUE(pty->waitFor("[x] " + order[1], 3000, mark)) << pty->output().substr(mark);
    mark = pty->output().size();
    pty->send("k");
    ASSERT_TRUE(pty->waitFor("[x] " + order[0], 3000, mark)) << pty->output().substr(mark);
    mark = pty->output().size();
    pty->send("j");
    ASSERT_TRUE(pty->waitFor("[x] " + order[1], 3000, mark));
    mark = pty->output().size();
    pty->send("\r");

    EXPECT_EQ(pty->wait(), 0);
    const std::string after = pty->output().substr(mark);
    // The dashboard took the terminal to the alternate screen and brought it back.
    const size_t enter = after.find("\x1b[?1049h");
    // Asserted, because the next search starts at this position: the switch back must come after
    // the switch to the alternate screen.
    ASSERT_NE(enter, std::string::npos) << after;
    EXPECT_NE(after.find("\x1b[?1049l", enter), std::string::npos) << after;
    EXPECT_THAT(after, Not(HasSubstr(kLeaving)));
    EXPECT_EQ(logLines(), loadedThenDashboard(order[1]));
    // Checked after the exit: the modes must equal those of a new pty, so nothing the menu or the
    // dashboard changed may remain.
    EXPECT_TRUE(sameModes(pty->modes(), freshPtyModes()));
}

TEST_F(LoadTest, QuitKeysLeaveTheProgramWithoutRecordingAnything) {
    addProfile("alpha", kProfile);
    // "q", Escape and Ctrl-C. The last must reach the menu as an ordinary byte and end with status
    // 0; had the terminal turned it into SIGINT, the process would not have ended normally.
    for (const std::string key : {"q", "\x1b", "\x03"}) {
        SCOPED_TRACE(::testing::PrintToString(key));
        auto pty = start(ptySpec());
        ASSERT_TRUE(pty->waitFor(kFirstFrame)) << pty->output();
        pty->send(key);
        EXPECT_EQ(pty->wait(), 0);
        EXPECT_THAT(pty->output(), HasSubstr(kLeaving));
        EXPECT_THAT(pty->output(), Not(HasSubstr("\x1b[?1049h")));
        // The three runs share one home and so one log, which must still be empty after each of
        // them.
        EXPECT_EQ(logLines(), std::vector<std::string>{});
        EXPECT_TRUE(sameModes(pty->modes(), freshPtyModes()));
    }
}

TEST_F(LoadTest, AnEmptyListClosesOnlyOnAQuitKey) {
    auto pty = start(ptySpec());
    ASSERT_TRUE(pty->waitFor(kFirstFrame)) << pty->output();
    // Both choosing keys, both moves and a capital "Q": with no rows there is nothing to choose,
    // and just the lower-case "q" quits.
    for (const std::string key : {"l", "\r", "j", "k", "Q"}) {
        pty->send(key);
        pty->drain(60);  // one key per read
    }
    // Leaves time for a late reaction to the last key before checking that nothing happened.
    pty->drain(200);
    EXPECT_THAT(pty->output(), Not(HasSubstr(kLeaving)));
    EXPECT_THAT(pty->output(), Not(HasSubstr("[x]")));
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child is still running and its pid once it has
    // ended. This must come before "q" is sent, since afterwards an exit is expected.
    ASSERT_EQ(waitpid(pty->pid(), &status, WNOHANG), 0) << "the menu closed without a quit key";

    pty->send("q");
    EXPECT_EQ(pty->wait(), 0);
    EXPECT_THAT(pty->output(), HasSubstr(kLeaving));
    EXPECT_EQ(logLines(), std::vector<std::string>{});
    EXPECT_TRUE(sameModes(pty->modes(), freshPtyModes()));
}

// Does not use the fixture, because each case needs a home of its own: a single profile to choose,
// and a log that holds just that case's line.
TEST(LoadRefusalTest, AProfileTheReadingRulesRejectIsRecordedAndReported) {
    struct Case {
        std::string name;
        std::optional<std::string> content;  // nullopt: a subdirectory, or a link to `target`
        std::string target = "";
    };
    // The reasons differ (a wrong type, cut-off JSON, no content, a directory, a device), yet the
    // status, message and log entry must be the same.
    const Case cases[] = {
        {"broken", std::string("{\"hostname\": 5}")},
        {"truncated", std::string("{\"hostname\": \"db\"")},
        {"empty", std::string("")},
        {"sub", std::nullopt},
        {"zero", std::nullopt, "/dev/zero"},  // an endless device must not be read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        const std::string hosts = home.path() + "/.quillmoor/hosts";
        fs::create_directories(hosts);
        // An empty string is still a value, so "empty" becomes an empty file; just the two nullopt
        // cases go on to the link or the directory.
        if (c.content)
            writeFile(hosts + "/" + c.name, *c.content);
        else if (!c.target.empty())
            fs::create_symlink(c.target, hosts + "/" + c.name);
        else
            fs::create_directory(hosts + "/" + c.name);
        PtySpec s;
        s.args = {"load"};
        s.env = baseEnv(home.path());
        PtySession pty(s);
        ASSERT_TRUE(pty.waitFor(kFirstFrame)) << pty.output();
        // The single profile is already highlighted, so Enter chooses it without a move.
        pty.send("\r");
        EXPECT_EQ(pty.wait(), 1);
        // The chooser leaves the cursor at the start of its last line; the message starts there.
        const std::string& out = pty.output();
        // The last cursor-left sequence marks the end of the chooser's final repaint. Comparing
        // everything from there on shows that the cursor comes back before the message and that
        // nothing follows it.
        const size_t back = out.rfind("\x1b[80D");
        ASSERT_NE(back, std::string::npos) << out;
        EXPECT_EQ(out.substr(back), "\x1b[80D\x1b[?25hinvalid config file. \r\n");
        EXPECT_THAT(out, Not(HasSubstr("\x1b[?1049h")));
        const auto log = readFile(home.path() + "/.quillmoor/logs/log");
        ASSERT_TRUE(log.has_value());
        // MatchesRegex must match the whole text, so a second log line or a missing final newline
        // fails too.
        EXPECT_THAT(
            *log,
            ::testing::MatchesRegex(
                "time=\"[-0-9T:]+Z\" level=error msg=\"config not loaded\" loadFailed=" + c.name + "\n"));
        EXPECT_TRUE(sameModes(pty.modes(), freshPtyModes()));
    }
}

// A profile is a few hundred bytes: one far larger than memory is refused from its size alone,
// at once and without reading it, like any other profile the reading rules reject.
TEST_F(LoadTest, AProfileFarLargerThanMemoryIsRefusedWithoutReadingIt) {
    const std::string huge = hosts() + "/huge";
    writeFile(huge, "");
    // 1 shifted left by 40 is 1,099,511,627,776 bytes, or 1 TiB. Extending the file this way
    // writes no data, but some file systems refuse the size, and then the test is skipped.
    if (::truncate(huge.c_str(), off_t{1} << 40) != 0)
        GTEST_SKIP() << "no file system room for a sparse file";
    auto pty = start(ptySpec());
    ASSERT_TRUE(pty->waitFor(kFirstFrame)) << pty->output();
    pty->send("\r");
    EXPECT_EQ(pty->wait(), 1);
    const std::string& out = pty->output();
    EXPECT_THAT(out, HasSubstr("\x1b[?25hinvalid config file. \r\n"));
    // This text would mean that the program had tried to make room for the content instead of
    // refusing it by its size.
    EXPECT_THAT(out, Not(HasSubstr("bad_alloc")));
    EXPECT_THAT(out, Not(HasSubstr("\x1b[?1049h")));
    // Asserted rather than expected, because the next check reads the first element.
    ASSERT_EQ(logLines().size(), 1u);
    EXPECT_THAT(logLines()[0], HasSubstr("level=error msg=\"config not loaded\" loadFailed=huge"));
    EXPECT_TRUE(sameModes(pty->modes(), freshPtyModes()));
}

// The content `null` is valid JSON with no fields. It must count as a loaded profile, unlike the
// empty file in the refusal test.
TEST_F(LoadTest, ANullProfileLoadsAndWordsAfterLoadChangeNothing) {
    addProfile("nothing", "null");
    auto pty = start(ptySpec({"load", "extra", "words"}));
    ASSERT_TRUE(pty->waitFor(kFirstFrame)) << pty->output();
    // "l" is the other key that chooses; most tests here use Enter.
    pty->send("l");
    EXPECT_EQ(pty->wait(), 0);
    EXPECT_EQ(logLines(), loadedThenDashboard("nothing"));
    EXPECT_TRUE(sameModes(pty->modes(), freshPtyModes()));
}

TEST_F(LoadTest, AProfileTheClientCannotTakeEndsWithTheFatalReportBeforeTheDashboard) {
    // A NUL byte cannot travel in a connection string, so no handle can be made for this
    // profile: the report goes to standard error (the terminal here, hence the coloured
    // layout), the process ends with status 1 and the dashboard never starts.
    addProfile("nul",
               "{\"secret\": \"pw\", \"hostname\": \"db\\u0000x\", \"databaseName\": \"app\","
               " \"username\": \"u\"}");
    auto pty = start(ptySpec());
    ASSERT_TRUE(pty->waitFor(kFirstFrame)) << pty->output();
    const size_t before = pty->output().size();
    pty->send("\r");
    EXPECT_EQ(pty->wait(), 1);
    const std::string after = pty->output().substr(before);
    // The level is wrapped in the escape codes for red and reset, which shows that the coloured
    // layout was used.
    EXPECT_THAT(after, HasSubstr("\x1b[31mFATA\x1b[0m["));
    EXPECT_THAT(after, HasSubstr("database.new: Cannot establish connection to db"));
    EXPECT_THAT(after, Not(HasSubstr("\x1b[?1049h")));
    // The choice is recorded before the failure, so the log has the load line but none of the
    // dashboard's.
    EXPECT_EQ(logLines(), std::vector<std::string>{kLoadedDetail + "nul"});
    EXPECT_TRUE(sameModes(pty->modes(), freshPtyModes()));
}

TEST_F(LoadTest, KeysThatArriveInOneWriteAreEachApplied) {
    // A paste or a slow link delivers several keys in one read: two moves and the choice.
    addProfile("alpha", kProfile);
    addProfile("beta", kProfile);
    addProfile("gamma", kProfile);
    auto pty = start(ptySpec());
    ASSERT_TRUE(pty->waitFor(kFirstFrame)) << pty->output();
    // Without this wait gamma might not be drawn yet, and rowOrder would then put it last whatever
    // its real place.
    ASSERT_TRUE(pty->waitFor("] gamma")) << pty->output();
    const auto order = rowOrder(pty->output(), {"alpha", "beta", "gamma"});
    const size_t mark = pty->output().size();
    // The two moves go from order[0] to order[2] and the return chooses it. If just the first byte
    // of a read were handled, the menu would stay open.
    pty->send("jj\r");
    EXPECT_EQ(pty->wait(), 0);
    EXPECT_THAT(pty->output().substr(mark), HasSubstr("[x] " + order[2]));
    EXPECT_EQ(logLines(), loadedThenDashboard(order[2]));
}

// Uses tmux because the raw output is a stream of drawing commands; what is left on the screen
// afterwards needs a terminal that interprets them.
TEST_F(LoadTest, TheDashboardLeavesTheChoosersLastFrameOnTheScreen) {
    addProfile("alpha", kProfile);
    TmuxSpec s;
    s.args = {"load"};
    s.env = env_;
    TmuxSession tmux(s);
    ASSERT_TRUE(tmux.waitForText("menu exits in")) << tmux.capture();
    tmux.sendKeys({"Enter"});
    // The screen is captured after the exit, so it shows what the user is left with, not a frame
    // from while the program ran.
    EXPECT_EQ(tmux.waitExit(), std::optional<int>(0));
    const std::string screen = tmux.capture();
    EXPECT_THAT(screen, HasSubstr("choose db to load, \"l\" or enter will load your choice"));
    EXPECT_THAT(screen, HasSubstr("[x] alpha"));
    EXPECT_THAT(screen, HasSubstr("j/k, up/down: select"));
    EXPECT_THAT(screen, Not(HasSubstr(kLeaving)));
    EXPECT_EQ(logLines(), loadedThenDashboard("alpha"));
}

TEST_F(LoadTest, StandardOutputNotATerminalEndsWithStatusOneAndNoMessage) {
    addProfile("alpha", kProfile);
    const std::string outPath = home_.path() + "/stdout";
    PtySpec s = ptySpec();
    // Just the output goes to a file; input is still the terminal, so the failure comes from the
    // output alone.
    s.stdoutPath = outPath;
    auto pty = start(s);
    EXPECT_EQ(pty->wait(), 1);
    // The cursor is hidden and shown again around the attempt; no text is written.
    EXPECT_EQ(readFile(outPath), std::optional<std::string>("\x1b[?25l\x1b[?25h"));
    // Shows that the menu was not drawn on the terminal by some other way while the output went to
    // the file.
    EXPECT_THAT(pty->output(), Not(HasSubstr("menu exits in")));
    EXPECT_EQ(logLines(), std::vector<std::string>{});
    EXPECT_TRUE(sameModes(pty->modes(), freshPtyModes()));
}

TEST_F(LoadTest, InvalidUtf8OnStandardInputEndsWithStatusOne) {
    addProfile("alpha", kProfile);
    auto pty = start(ptySpec());
    ASSERT_TRUE(pty->waitFor(kFirstFrame)) << pty->output();
    const size_t mark = pty->output().size();
    // The byte 0xff cannot occur anywhere in UTF-8, so it is invalid at once, not the start of a
    // longer character still to come.
    pty->send("\xff");
    EXPECT_EQ(pty->wait(), 1);
    // Ends like neither a quit nor a refused profile: both of those texts must be missing.
    EXPECT_THAT(pty->output().substr(mark), Not(HasSubstr(kLeaving)));
    EXPECT_THAT(pty->output().substr(mark), Not(HasSubstr("invalid config file")));
    EXPECT_EQ(logLines(), std::vector<std::string>{});
    EXPECT_TRUE(sameModes(pty->modes(), freshPtyModes()));
}

TEST_F(LoadTest, EndOfStandardInputEndsWithStatusOne) {
    addProfile("alpha", kProfile);
    PtySpec s = ptySpec();
    // Reading /dev/null reports the end of input at once. The test therefore does not wait for the
    // first frame, which may not be drawn before the program ends.
    s.stdinPath = "/dev/null";
    auto pty = start(s);
    EXPECT_EQ(pty->wait(), 1);
    EXPECT_THAT(pty->output(), Not(HasSubstr(kLeaving)));
    EXPECT_EQ(logLines(), std::vector<std::string>{});
    EXPECT_TRUE(sameModes(pty->modes(), freshPtyModes()));
}

TEST_F(LoadTest, WithoutAControllingTerminalTheDashboardEndsWithAFatalLine) {
    addProfile("alpha", kProfile);
    // This session gives standard error separately from the terminal's output, so the fatal line
    // can be matched alone. The menu still works here; the failure comes when the dashboard opens
    // /dev/tty.
    DetachedPtySession pty(ptySpec());
    ASSERT_TRUE(pty.waitFor(kFirstFrame)) << pty.output() << pty.errors();
    pty.send("\r");
    EXPECT_EQ(pty.wait(), 1);
    // The pattern covers all of standard error: one line with a date and time, and nothing before
    // or after it.
    EXPECT_THAT(pty.errors(), ::testing::MatchesRegex("[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} "
                                                      "failed to start the dashboard terminal toolkit: "
                                                      "open /dev/tty: no such device or address\n"));
    // The choice was recorded before the toolkit failed, and no dashboard entry follows it.
    EXPECT_EQ(logLines(), std::vector<std::string>{kLoadedDetail + "alpha"});
    EXPECT_THAT(pty.output(), Not(HasSubstr("\x1b[?1049h")));
    EXPECT_TRUE(sameModes(pty.modes(), freshPtyModes()));
}

TEST_F(LoadTest, ATerminalTypeTheDashboardCannotDrawOnEndsWithAFatalLine) {
    const struct {
        const char* term;
        const char* error;
    } cases[] = {
        {"dumb", "terminal type \"dumb\" cannot move the cursor"},
        {"nosuchterminal", "terminal type \"nosuchterminal\" is not known"},
    };
    addProfile("alpha", kProfile);
    // The terminal library keeps a small allocation when it rejects a terminal type; under the
    // leak checker that one is expected.
    writeFile(home_.path() + "/lsan.supp", "leak:new_prescr\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term);
        // Both cases use the same home. Without this the second would find two load lines instead
        // of one; removing a log that does not exist yet is no error.
        fs::remove(logPath());
        PtySpec s = ptySpec();
        // Set on the copy in the spec, so the terminal type of one case does not reach `env_` or
        // the next case.
        s.env["TERM"] = c.term;
        s.env["LSAN_OPTIONS"] = "suppressions=" + home_.path() + "/lsan.supp";
        auto pty = start(s);
        ASSERT_TRUE(pty->waitFor(kFirstFrame)) << pty->output();
        const size_t mark = pty->output().size();
        pty->send("\r");
        EXPECT_EQ(pty->wait(), 1);
        const std::string after = pty->output().substr(mark);
        // The match starts at the space before the message, so whatever precedes it on the line,
        // such as a time, does not matter.
        EXPECT_THAT(after, HasSubstr(std::string(" failed to start the dashboard terminal toolkit: ") +
                                     c.error + "\r\n"));
        EXPECT_THAT(after, Not(HasSubstr("\x1b[?1049h")));
        EXPECT_EQ(logLines(), std::vector<std::string>{kLoadedDetail + "alpha"});
        EXPECT_TRUE(sameModes(pty->modes(), freshPtyModes()));
    }
}

TEST_F(LoadTest, AMissingProfileDirectoryIsRecordedAndEndsWithStatusZero) {
    const std::string missing = home_.path() + "/no-such-hosts";
    // Must be set before ptySpec copies the environment. The fixture's own profile directory
    // exists, so the failure below shows that this variable was followed.
    env_["HOSTSDIRECTORY"] = missing;
    auto pty = start(ptySpec());
    // No key is sent: the program must end by itself, and with status 0 although it records an
    // error.
    EXPECT_EQ(pty->wait(), 0);
    EXPECT_THAT(pty->output(), Not(HasSubstr("menu exits in")));
    // Exactly one entry, naming the path from the variable; a second line would fail the match.
    EXPECT_THAT(logLines(),
                ElementsAre("level=error msg=\"unable to access directory\" filepath=" + missing));
    EXPECT_TRUE(sameModes(pty->modes(), freshPtyModes()));
}

}  // namespace
}  // namespace quillmoor::testing
