/*
 * Checks the save step of the add command from outside, by its exit status, its two output
 * streams, the log and the files left in the hosts directory. Fixed texts stand in for a closed
 * form, so no terminal is needed, and the save runs under a capture that also survives a process
 * ending. Each test gets its own temporary directory, with the global settings pointed at it
 * before the save and reset afterwards. One further test looks at the form itself, whose field
 * positions the save step relies on.
 */
#include "cmd/add.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "platform/settings/store.hpp"
#include "process.hpp"
#include "process_ending.hpp"

namespace quillmoor::cmd {
namespace {

namespace fs = std::filesystem;
using quillmoor::testing::fileText;

// Holds just the four basic texts. The bounds-checked at() makes a basic save that asked for the
// port or TLS mode throw instead of reading past the array.
class Texts : public ClosedForm {
public:
    explicit Texts(std::array<std::string, 4> texts) : texts_(std::move(texts)) {}
    std::string itemText(std::size_t index) const override { return texts_.at(index); }

private:
    std::array<std::string, 4> texts_;
};

// An extended form's six texts: the four, the port and the TLS mode.
class ExtendedTexts : public ClosedForm {
public:
    explicit ExtendedTexts(std::array<std::string, 6> texts) : texts_(std::move(texts)) {}
    std::string itemText(std::size_t index) const override { return texts_.at(index); }

private:
    std::array<std::string, 6> texts_;
};

// The log's lines without their time item, which changes from run to run.
std::vector<std::string> logLines(const fs::path& log) {
    std::vector<std::string> lines;
    std::istringstream in(fileText(log));
    std::string line;
    // Accepts a UTC time ending in Z as well as a numeric offset, so the result does not depend on
    // the machine's time zone. A line without such a time stays whole and then fails the
    // comparison.
    static const std::regex time(R"re(^time="\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)" )re");
    while (std::getline(in, line)) lines.push_back(std::regex_replace(line, time, ""));
    return lines;
}

// How a save step went: its process ending (empty when it returned) and what it wrote.
using Outcome = quillmoor::testing::CapturedRun;

// Gives each test an empty hosts directory, a log directory and settings that name them. Tests
// that need something missing or in the way change this layout before they save.
class ConfigWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(hosts());
        fs::create_directories(root_ / "logs");
        // The settings store is shared by the whole process, so values left by an earlier test are
        // cleared before the defaults go in.
        auto& s = platform::settings::global();
        s.reset();
        s.setDefault("hostsDirectory", hosts().string());
        s.setDefault("logsDirectory", (root_ / "logs").string());
        s.setDefault("logfile", "log");
        s.setDefault("logLevel", "debug");
        // A known mask keeps the permission check independent of the caller's environment. Since
        // 022 only removes write access for others, a profile readable by its owner alone must get
        // that from the way it is created.
        oldMask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(oldMask_);
        platform::settings::global().reset();
    }
    fs::path hosts() const { return root_ / "hosts"; }
    fs::path log() const { return root_ / "logs" / "log"; }

    Outcome save(std::array<std::string, 4> texts) {
        return quillmoor::testing::runCaptured([&] { configWriter(Texts(std::move(texts))); });
    }

    // Switches extended profiles on for this one save. The setting goes in as a file value and the
    // directories are defaults, so clearing the file values afterwards leaves the directories in
    // place for the next case of a loop.
    Outcome saveExtended(std::array<std::string, 6> texts) {
        platform::settings::global().setFileValues({{"profiles", "extended"}});
        Outcome o = quillmoor::testing::runCaptured([&] { configWriter(ExtendedTexts(std::move(texts))); });
        platform::settings::global().setFileValues({});
        return o;
    }

    // Must stay declared before root_, which is initialised from its path.
    quillmoor::testing::TempDir dir_;
    fs::path root_{dir_.path()};
    mode_t oldMask_ = 022;
};

const std::string blankMessage = "blank value provided. unable to save config, please retry.\n";
// The entry is logged with level warn, which the log writes as warning. Values holding spaces are
// quoted, while the key add config is written as it is.
const std::string blankEntry = R"(level=warning msg="zero length input value not allowed" add config="empty form")";
const std::string badNameMessage = "hostname cannot be used as a file name. unable to save config, please retry.\n";
const std::string duplicateMessage = "duplicate hostname used. unable to save config, please retry.\n";

// One refused save with everything it should leave behind. An empty prepare means the hosts
// directory stays empty; otherwise it puts an obstacle there before the save.
struct RefusalCase {
    const char* name;
    std::array<std::string, 4> texts;
    std::function<void(const fs::path& hosts)> prepare;
    int status;
    std::string out;
    std::string entry;
};

TEST_F(ConfigWriterTest, RefusalsRecordThenReportThenEnd) {
    // At 300 bytes the name is longer than the 255 that common Linux file systems allow. The path
    // cannot be looked up, so it counts as taken and gives the duplicate message.
    const std::string longName(300, 'a');
    const RefusalCase cases[] = {
        {"empty host name", {"", "db", "user", "pw"}, {}, 0, blankMessage, blankEntry},
        {"empty password", {"h", "db", "user", ""}, {}, 0, blankMessage, blankEntry},
        {"several empty items give one entry", {"h", "", "", ""}, {}, 0, blankMessage, blankEntry},
        {"all empty", {"", "", "", ""}, {}, 0, blankMessage, blankEntry},
        {"blank check comes before the name rule", {"a/b", "", "u", "p"}, {}, 0, blankMessage, blankEntry},
        {"slash alone", {"/", "db", "u", "p"}, {}, 1, badNameMessage,
         R"(level=warning msg="host name cannot be used as a file name" invalid file name=/)"},
        {"slash inside", {"a/b", "db", "u", "p"}, {}, 1, badNameMessage,
         R"(level=warning msg="host name cannot be used as a file name" invalid file name=a/b)"},
        {"dot", {".", "db", "u", "p"}, {}, 1, badNameMessage,
         R"(level=warning msg="host name cannot be used as a file name" invalid file name=.)"},
        {"dot dot", {"..", "db", "u", "p"}, {}, 1, badNameMessage,
         R"(level=warning msg="host name cannot be used as a file name" invalid file name=..)"},
        {"existing file", {"db1", "db", "u", "p"},
         [](const fs::path& h) { std::ofstream(h / "db1") << "keep"; }, 1, duplicateMessage,
         R"(level=warning msg="duplicate configuration file names not allowed" duplicate file=db1)"},
        {"existing directory", {"db1", "db", "u", "p"}, [](const fs::path& h) { fs::create_directory(h / "db1"); },
         1, duplicateMessage,
         R"(level=warning msg="duplicate configuration file names not allowed" duplicate file=db1)"},
        {"name too long to look at", {longName, "db", "u", "p"}, {}, 1, duplicateMessage,
         R"(level=warning msg="duplicate configuration file names not allowed" duplicate file=)" + longName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Directory and log start afresh for each case; otherwise an obstacle or entry from the
        // case before would change the result.
        fs::remove_all(hosts());
        fs::create_directories(hosts());
        fs::remove(log());
        if (c.prepare) c.prepare(hosts());
        // The listing order of a directory is unspecified, but no case puts in more than one
        // entry, so comparing the two lists is reliable.
        auto before = std::vector<fs::path>(fs::directory_iterator(hosts()), {});

        Outcome o = save(c.texts);

        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, "");
        // Comparing the whole list also proves that a refusal logs exactly one entry, even when
        // several texts are blank.
        EXPECT_EQ(logLines(log()), std::vector<std::string>{c.entry});
        EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(hosts()), {}), before);
    }
}

// The listing in the refusal test compares names only, so the content of the existing file is
// checked here.
TEST_F(ConfigWriterTest, ExistingEntryIsLeftUntouched) {
    std::ofstream(hosts() / "db1") << "keep";
    Outcome o = save({"db1", "sales", "ops", "pw"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(fileText(hosts() / "db1"), "keep");
}

// Looking up db1 below a plain file fails with something other than a missing entry, and such a
// path is treated as taken, not as free.
TEST_F(ConfigWriterTest, ProfileDirectoryThatIsAFileMakesEveryPathTaken) {
    std::ofstream(root_ / "plain") << "x";
    platform::settings::global().setDefault("hostsDirectory", (root_ / "plain").string());
    Outcome o = save({"db1", "sales", "ops", "pw"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, duplicateMessage);
}

// Here the path does count as free, since nothing exists there, so the save gets as far as
// creating the file. That failure is reported on standard error and leaves no log entry, and the
// missing directory is not created.
TEST_F(ConfigWriterTest, MissingProfileDirectoryIsAFatalCreateError) {
    const std::string dir = (root_ / "missing").string();
    platform::settings::global().setDefault("hostsDirectory", dir);
    Outcome o = save({"db1", "sales", "ops", "pw"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    const std::string message = "unable to create file: " + dir + "/db1\n";
    // The fatal line starts with a date and time of 20 characters, counting the space after it: 10
    // for the date, 1, 8 for the time, 1.
    ASSERT_EQ(o.err.size(), 20 + message.size()) << o.err;
    EXPECT_TRUE(std::regex_match(o.err.substr(0, 20), std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )"))) << o.err;
    EXPECT_EQ(o.err.substr(20), message);
    EXPECT_FALSE(fs::exists(root_ / "missing"));
    EXPECT_TRUE(logLines(log()).empty());
}

TEST_F(ConfigWriterTest, AFailedWriteIsFatalAndLeavesNoProfile) {
    // A file size limit stops the profile's write part-way (EFBIG rather than a signal); the
    // limit is high enough for the captured fatal line itself.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ would kill the process at the limit; ignored, it lets the write return an
    // error that the save can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be put
    // back without special rights.
    struct rlimit small = saved;
    small.rlim_cur = 300;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The password alone is 500 bytes, so the profile is sure to pass the limit of 300.
    Outcome o = save({"db1", "sales", "ops", std::string(500, 'p')});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    const std::string message = "write " + (hosts() / "db1").string() + ": file too large\n";
    ASSERT_EQ(o.err.size(), 20 + message.size()) << o.err;
    EXPECT_EQ(o.err.substr(20), message);
    // Asking for the link status looks at the entry itself, so a dangling link left under that
    // name would be noticed too.
    EXPECT_FALSE(fs::exists(fs::symlink_status(hosts() / "db1")));
    EXPECT_TRUE(logLines(log()).empty());
}

// The quote in the password shows that values are escaped in the file. A basic save writes the
// four keys alone, with no newline after the closing brace.
TEST_F(ConfigWriterTest, SavesTheProfileAndRecordsIt) {
    Outcome o = save({"db1", "sales", "ops", "pa\"ss"});
    EXPECT_EQ(o.status, std::nullopt);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(fileText(hosts() / "db1"),
              "{\n \"secret\": \"pa\\\"ss\",\n \"hostname\": \"db1\",\n \"databaseName\": \"sales\",\n"
              " \"username\": \"ops\"\n}");
    EXPECT_EQ(fs::status(hosts() / "db1").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(logLines(log()), std::vector<std::string>{"level=info msg=created file=db1"});
}

// Only a text of zero length is blank; a single space passes and is stored untrimmed. The host
// name, with its spaces and accented letter, serves as the file name as well, and is quoted in the
// log entry.
TEST_F(ConfigWriterTest, BlankTextsCountAsFilled) {
    Outcome o = save({"my host é", " ", " ", " "});
    EXPECT_EQ(o.status, std::nullopt);
    EXPECT_EQ(fileText(hosts() / "my host é"),
              "{\n \"secret\": \" \",\n \"hostname\": \"my host é\",\n \"databaseName\": \" \",\n"
              " \"username\": \" \"\n}");
    EXPECT_EQ(logLines(log()), std::vector<std::string>{R"(level=info msg=created file="my host é")"});
}

TEST_F(ConfigWriterTest, EntryIsRecordedBeforeTheMessageLine) {
    // With the log directory gone, the logger reports on standard output, which shows the order.
    fs::remove_all(root_ / "logs");
    Outcome o = save({"", "", "", ""});
    // The refusal still ends with its own status 0, so a log that cannot be opened does not change
    // the outcome.
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "open " + log().string() + ": no such file or directory\n" + blankMessage);
}

// Positions 4 and 5 are the ones the save step reads the port and TLS mode from, so moving these
// fields in the form must fail here.
TEST(AddForm, AnExtendedFormAsksForThePortAndTheTlsModeWithTheirDefaults) {
    const platform::form::Form basic = buildAddForm();
    EXPECT_EQ(basic.fieldCount(), 4u);
    const platform::form::Form f = buildAddForm(true);
    ASSERT_EQ(f.fieldCount(), 6u);
    EXPECT_EQ(f.fieldOptions(4).label, "port");
    EXPECT_EQ(f.fieldText(4), "5432");
    EXPECT_EQ(f.fieldOptions(5).label, "sslmode");
    EXPECT_EQ(f.fieldText(5), "prefer");
    EXPECT_FALSE(f.fieldOptions(4).masked);
    EXPECT_EQ(f.buttonCount(), 2u);
    EXPECT_EQ(f.focus(), 0u);
}

struct ExtendedSaveCase {
    const char* name;
    std::array<std::string, 6> texts;
    std::string file;  // after the four fields' lines
};

// The password is empty in each case, which a basic save would refuse. Port and mode are left out
// separately: 5432 with disable writes sslmode alone, while 6543 with verify-full writes both.
TEST_F(ConfigWriterTest, ExtendedSavesOnlyTheKeysThatDifferFromTheDefaults) {
    const std::string four = "{\n \"secret\": \"\",\n \"hostname\": \"db1\",\n \"databaseName\": \"app\",\n"
                             " \"username\": \"ops\"";
    const ExtendedSaveCase cases[] = {
        {"defaults, no password", {"db1", "app", "ops", "", "5432", "prefer"}, four + "\n}"},
        {"empty port and mode mean the defaults", {"db1", "app", "ops", "", "", ""}, four + "\n}"},
        {"TLS-only server on another port", {"db1", "app", "ops", "", "6543", "verify-full"},
         four + ",\n \"port\": 6543,\n \"sslmode\": \"verify-full\"\n}"},
        {"plain connections stay possible", {"db1", "app", "ops", "", "5432", "disable"},
         four + ",\n \"sslmode\": \"disable\"\n}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(hosts());
        fs::create_directories(hosts());
        Outcome o = saveExtended(c.texts);
        EXPECT_EQ(o.status, std::nullopt);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(fileText(hosts() / "db1"), c.file);
    }
}

// The cases reuse RefusalCase for the expected results, but its array holds only four texts, so
// the six typed texts stand in a second array.
TEST_F(ConfigWriterTest, ExtendedRefusesABadPortOrModeAndTheBlankRuleStillHolds) {
    const std::string portMessage =
        "port must be a whole number from 1 to 65535. unable to save config, please retry.\n";
    const std::string modeMessage = "sslmode must be one of disable, allow, prefer, require, verify-ca, "
                                    "verify-full. unable to save config, please retry.\n";
    const RefusalCase cases[] = {
        {"empty user", {}, {}, 0, blankMessage, blankEntry},
        {"port zero", {}, {}, 1, portMessage,
         R"(level=warning msg="port must be a whole number from 1 to 65535" add config=port port=0)"},
        {"port with a letter", {}, {}, 1, portMessage,
         R"(level=warning msg="port must be a whole number from 1 to 65535" add config=port port=54x)"},
        {"unknown mode", {}, {}, 1, modeMessage,
         R"(level=warning msg="sslmode must be one of disable, allow, prefer, require, verify-ca, verify-full" )"
         R"(add config=sslmode sslmode=tls)"},
    };
    // Entry i belongs to case i above, so both arrays must keep the same order and length. The
    // first leaves the user name empty, which stays refused although the password may now be
    // blank.
    const std::array<std::string, 6> texts[] = {
        {"db1", "app", "", "pw", "5432", "prefer"},
        {"db1", "app", "ops", "", "0", "prefer"},
        {"db1", "app", "ops", "", "54x", "prefer"},
        {"db1", "app", "ops", "", "6543", "tls"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Only the log is cleared between cases; the hosts directory has to stay empty throughout,
        // because each refusal comes before a file is created.
        fs::remove(log());
        Outcome o = saveExtended(texts[i]);
        EXPECT_EQ(o.status, cases[i].status);
        EXPECT_EQ(o.out, cases[i].out);
        EXPECT_EQ(logLines(log()), std::vector<std::string>{cases[i].entry});
        EXPECT_TRUE(fs::is_empty(hosts()));
    }
}

}  // namespace
}  // namespace quillmoor::cmd
