// Tests of the workspace set-up and the settings it settles, each run in a child process.
#include "cmd/config.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "child.hpp"
#include "cmd/root.hpp"
#include "platform/settings/store.hpp"
#include "platform/sys/exit.hpp"
#include "platform/sys/home.hpp"
#include "process.hpp"
#include "process_ending.hpp"

namespace quillmoor::cmd {

namespace {

namespace fs = std::filesystem;
namespace settings = platform::settings;
using quillmoor::testing::fileText;

// These are the spellings initConfig passes to setDefault. The child looks up each one after a
// normal return, so a finished run reports all seven, with an empty value for a setting that has
// none.
const char* const keys[] = {"configHome",     "hostsDirectory", "logsDirectory", "configDirectory",
                            "queryDirectory", "logLevel",       "logfile"};
// The same seven names in upper case, as the environment spells them. runInit unsets them all
// before applying a case's own variables, so nothing set in the developer's shell can change a
// result.
const char* const overrides[] = {"CONFIGHOME",     "HOSTSDIRECTORY", "LOGSDIRECTORY", "CONFIGDIRECTORY",
                                 "QUERYDIRECTORY", "LOGLEVEL",       "LOGFILE"};

// What one child run left behind. When initConfig ends the process instead of returning, values
// and configFile stay empty, because the child writes its report only after the call.
struct InitRun {
    std::string out;
    int status = -1;
    std::map<std::string, std::string> values;  // the seven settings after a normal return
    std::string configFile;                     // the store's named settings file
};

// Reads until end of file or an error, then closes the descriptor. End of file comes only once
// every write end is closed, so the parent has to close its own copy of the write end before
// calling this.
std::string drain(int fd) {
    std::string data;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) data.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return data;
}

// Runs initConfig in a child with HOME set, the override variables cleared and then `env` set.
InitRun runInit(const std::string& home, const std::map<std::string, std::string>& env = {},
                const std::string& flag = "") {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    // The child reports the settings it ended up with on the report pipe.
    quillmoor::testing::ReportingChild child([&](int dump) {
        ::close(out[0]);
        ::dup2(out[1], STDOUT_FILENO);
        ::umask(022);
        ::setenv("HOME", home.c_str(), 1);
        for (const char* name : overrides) ::unsetenv(name);
        for (auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
        // Must be in place before initConfig runs: an empty flag selects the layered set-up, any
        // other value the named settings file.
        configFlagValue() = flag;
        // Both resets come after the environment is prepared and before initConfig, so the run
        // does not start from state carried over from the test process.
        platform::sys::resetHomeDirectory();
        settings::global().reset();
        const auto ending = quillmoor::testing::endingStatus([&] {
            initConfig();
            // The report is one key=value line per setting, with the store's file name first. The
            // parent splits it by lines, so a value containing a newline would not survive the
            // trip.
            std::string lines = "configFile=" + settings::global().configFile() + "\n";
            for (const char* key : keys) lines += std::string(key) + "=" + settings::global().get(key) + "\n";
            platform::sys::writeAll(dump, lines);
        });
        // Without an ending of its own the run counts as status 0. _exit skips the exit handlers
        // and stream flushing that the child inherited from the test process.
        _exit(ending.value_or(0));
    });
    ::close(out[1]);
    InitRun run;
    // Standard output is read to its end before waiting; a child blocked on a full pipe would
    // otherwise never exit.
    run.out = drain(out[0]);
    std::istringstream lines(child.readReport());
    run.status = quillmoor::testing::exitCodeOf(child.wait());
    for (std::string line; std::getline(lines, line);) {
        auto eq = line.find('=');
        // Splitting at the first '=' keeps any later one in the value. The comparison covers the
        // whole key, so configDirectory is not mistaken for configFile.
        if (line.compare(0, eq, "configFile") == 0)
            run.configFile = line.substr(eq + 1);
        else
            run.values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return run;
}

// Gives each test its own empty home inside a temporary directory. Paths outside the home but
// under root_ serve as places that a run should leave alone or treat as foreign.
class InitConfig : public ::testing::Test {
protected:
    void SetUp() override {
        // The home exists before any run, so tree() can walk it even when a run creates nothing.
        home_ = root_ + "/home/u";
        fs::create_directories(home_);
    }

    std::string ws(const std::string& rest = "") const { return home_ + "/.quillmoor" + rest; }
    // The exact seed text: lower-case keys in alphabetical order, each value quoted. The home is
    // inserted as given, so a trailing slash in it shows up as a double slash.
    static std::string seedFor(const std::string& h, const std::string& level = "debug") {
        return "configdirectory = \"" + h + "/.quillmoor/config\"\n" + "confighome = \".quillmoor\"\n" +
               "hostsdirectory = \"" + h + "/.quillmoor/hosts\"\n" + "logfile = \"log\"\n" + "loglevel = \"" +
               level + "\"\n" + "logsdirectory = \"" + h + "/.quillmoor/logs\"\n" + "querydirectory = \"" +
               h + "/.quillmoor/query\"\n";
    }
    // Every path under the home directory, relative to it, with its permission bits.
    std::map<std::string, unsigned> tree() const {
        std::map<std::string, unsigned> out;
        for (auto& entry : fs::recursive_directory_iterator(home_)) {
            // lstat describes a symbolic link itself, so a dangling one still gets an entry; the
            // mask drops the file type and keeps the permission bits.
            struct stat st {};
            ::lstat(entry.path().c_str(), &st);
            out[entry.path().string().substr(home_.size())] = st.st_mode & 07777;
        }
        return out;
    }

    // Declared before root_, which is initialised from its path.
    quillmoor::testing::TempDir tmp_;
    std::string root_{tmp_.path()}, home_;
};

TEST_F(InitConfig, FirstRunCreatesDirectoriesAndSeedSilently) {
    InitRun run = runInit(home_);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    // These modes rely on the umask of 022 that runInit sets in the child.
    const std::map<std::string, unsigned> expected = {
        {"/.quillmoor", 0755},        {"/.quillmoor/logs", 0755},  {"/.quillmoor/hosts", 0755},
        {"/.quillmoor/config", 0755}, {"/.quillmoor/query", 0755}, {"/.quillmoor/config/config.toml", 0644}};
    EXPECT_EQ(tree(), expected);
    EXPECT_EQ(fileText(ws("/config/config.toml")), seedFor(home_));
    const std::map<std::string, std::string> defaults = {{"configHome", ".quillmoor"},
                                                         {"hostsDirectory", ws("/hosts")},
                                                         {"logsDirectory", ws("/logs")},
                                                         {"configDirectory", ws("/config")},
                                                         {"queryDirectory", ws("/query")},
                                                         {"logLevel", "debug"},
                                                         {"logfile", "log"}};
    EXPECT_EQ(run.values, defaults);
}

// The first run seeds the file with "info" while the second has no override. A rewrite would turn
// the file to "debug", and reading the seed back would turn the setting to "info"; neither may
// happen.
TEST_F(InitConfig, SecondRunChangesNothing) {
    ASSERT_EQ(runInit(home_, {{"LOGLEVEL", "info"}}).status, 0);
    const auto before = tree();
    struct stat st1 {};
    ::stat(ws("/config/config.toml").c_str(), &st1);
    InitRun again = runInit(home_);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(tree(), before);
    struct stat st2 {};
    ::stat(ws("/config/config.toml").c_str(), &st2);
    // Same inode and same modification time also rule out a replacement or rewrite with identical
    // bytes.
    EXPECT_EQ(st1.st_ino, st2.st_ino);
    EXPECT_EQ(st1.st_mtim.tv_sec, st2.st_mtim.tv_sec);
    EXPECT_EQ(st1.st_mtim.tv_nsec, st2.st_mtim.tv_nsec);
    EXPECT_EQ(fileText(ws("/config/config.toml")), seedFor(home_, "info"))
        << "the seed file is never rewritten";
    EXPECT_EQ(again.values["logLevel"], "debug") << "the seed file is never read back";
}

// directoryInit checks each subdirectory separately, so an existing workspace does not stop a lost
// part from being restored.
TEST_F(InitConfig, MissingPartsAreMadeAgain) {
    ASSERT_EQ(runInit(home_).status, 0);
    fs::remove_all(ws("/hosts"));
    fs::remove(ws("/config/config.toml"));
    InitRun run = runInit(home_);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(fs::is_directory(ws("/hosts")));
    EXPECT_EQ(fileText(ws("/config/config.toml")), seedFor(home_));
}

// Overrides reach both the settings and the seed file, but directoryInit builds its paths from the
// home and fixed names, so the default hosts directory is still the one created.
TEST_F(InitConfig, EnvironmentOverrides) {
    const std::string elsewhere = root_ + "/x";
    InitRun run =
        runInit(home_, {{"HOSTSDIRECTORY", elsewhere}, {"LOGLEVEL", "info"}, {"LOGFILE", "a\"b\tc"}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.values["hostsDirectory"], elsewhere);
    EXPECT_TRUE(fs::is_directory(ws("/hosts")));
    EXPECT_FALSE(fs::exists(elsewhere)) << "a redirected directory is not created";
    const std::string seed = fileText(ws("/config/config.toml"));
    EXPECT_NE(seed.find("hostsdirectory = \"" + elsewhere + "\"\n"), std::string::npos) << seed;
    EXPECT_NE(seed.find("loglevel = \"info\"\n"), std::string::npos) << seed;
    // In the file the quote and the tab appear as the escapes \" and \t.
    EXPECT_NE(seed.find("logfile = \"a\\\"b\\tc\"\n"), std::string::npos) << seed;

    // An empty variable counts as not set, so the default stands. This home does not exist yet
    // either; it is made as a missing parent of the workspace.
    InitRun empty = runInit(root_ + "/other", {{"HOSTSDIRECTORY", ""}});
    EXPECT_EQ(empty.values["hostsDirectory"], root_ + "/other/.quillmoor/hosts");
}

// With both files present the JSON one wins and the TOML one is not merged in. Keys match
// regardless of case, settings the file omits keep their defaults, and the environment outranks
// the file.
TEST_F(InitConfig, SettingsFileIsFoundReadAndReported) {
    ASSERT_EQ(runInit(home_).status, 0);
    std::ofstream(ws("/config/.config.json")) << R"({"HostsDirectory": "/from-json", "logLevel": "warn"})";
    std::ofstream(ws("/config/.config.toml")) << "hostsDirectory = \"/from-toml\"\n";
    InitRun run = runInit(home_);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Using config file: " + ws("/config/.config.json") + "\n");
    EXPECT_EQ(run.values["hostsDirectory"], "/from-json");
    EXPECT_EQ(run.values["logLevel"], "warn");
    EXPECT_EQ(run.values["logsDirectory"], ws("/logs"));

    InitRun overridden = runInit(home_, {{"HOSTSDIRECTORY", "/from-env"}});
    EXPECT_EQ(overridden.values["hostsDirectory"], "/from-env");
}

// A file that does not parse makes readInConfig give no path, so nothing is printed and the
// defaults remain.
TEST_F(InitConfig, UnusableSettingsFileIsIgnoredSilently) {
    ASSERT_EQ(runInit(home_).status, 0);
    std::ofstream(ws("/config/.config.toml")) << "hostsDirectory = \n[[[";
    InitRun run = runInit(home_);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.values["hostsDirectory"], ws("/hosts"));
}

TEST_F(InitConfig, IniFileIsReportedButSetsNothing) {
    ASSERT_EQ(runInit(home_).status, 0);
    std::ofstream(ws("/config/.config.ini")) << "hostsDirectory = /from-ini\n";
    InitRun run = runInit(home_);
    EXPECT_EQ(run.out, "Using config file: " + ws("/config/.config.ini") + "\n");
    EXPECT_EQ(run.values["hostsDirectory"], ws("/hosts"));
}

// The workspace path is joined with another slash, so the settings and the seed carry "//", while
// the reported settings file has a single one.
TEST_F(InitConfig, HomeWithTrailingSlash) {
    InitRun first = runInit(home_ + "/");
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(fileText(ws("/config/config.toml")), seedFor(home_ + "/"));
    EXPECT_EQ(first.values["hostsDirectory"], home_ + "//.quillmoor/hosts");
    std::ofstream(ws("/config/.config.yaml")) << "logLevel: info\n";
    InitRun second = runInit(home_ + "/");
    EXPECT_EQ(second.out, "Using config file: " + ws("/config/.config.yaml") + "\n")
        << "the search path is clean";
}

// stat succeeds on the regular file, so it is not replaced. Below it stat fails with ENOTDIR
// rather than ENOENT, so no subdirectory is attempted, and the failed seed write is ignored.
TEST_F(InitConfig, WorkspaceThatIsNotADirectoryIsTakenAsPresent) {
    std::ofstream(ws()) << "not a directory";
    InitRun run = runInit(home_);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(tree(), (std::map<std::string, unsigned>{{"/.quillmoor", 0644}}));

    // A home below a regular file: the questions fail with "not a directory", which counts as
    // present too.
    InitRun below = runInit(ws() + "/home");
    EXPECT_EQ(below.status, 0);
    EXPECT_EQ(below.out, "");
}

// initConfig discards the result of writing the seed, so a directory in its place neither stops
// the run nor keeps the settings file from being read.
TEST_F(InitConfig, SeedPathTakenByADirectory) {
    fs::create_directories(ws("/config/config.toml"));
    std::ofstream(ws("/config/.config.env")) << "LOGLEVEL=info\n";
    InitRun run = runInit(home_);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Using config file: " + ws("/config/.config.env") + "\n");
    EXPECT_TRUE(fs::is_empty(ws("/config/config.toml")));
    EXPECT_EQ(run.values["logLevel"], "info");
}

// stat follows the dangling link and reports ENOENT, so creation is tried; mkdir then fails with
// EEXIST. In the second case logs comes before hosts in directoryInit, so it already exists, while
// config and query are never reached.
TEST_F(InitConfig, DirectoryThatCannotBeMadeEndsTheRun) {
    struct Case {
        const char* name;
        std::string badPath;  // a dangling link here makes mkdir fail with "file exists"
        std::vector<std::string> made;
    };
    const Case cases[] = {
        {"workspace", "", {}},
        {"a subdirectory", "/hosts", {"/.quillmoor", "/.quillmoor/logs"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(ws());
        // A link in a subdirectory's place needs a real workspace around it; in the first case the
        // link is the workspace.
        if (!c.badPath.empty()) fs::create_directory(ws());
        fs::create_symlink(root_ + "/nowhere", ws(c.badPath));
        InitRun run = runInit(home_);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "error occurred writing config files, may not have correct permissions\nmkdir " +
                               ws(c.badPath) + ": file exists\n");
        EXPECT_TRUE(run.values.empty()) << "initConfig returned";
        std::vector<std::string> made;
        for (auto& [path, mode] : tree())
            if (path != "/.quillmoor" + c.badPath) made.push_back(path);
        EXPECT_EQ(made, c.made);
    }
}

TEST_F(InitConfig, UnwritableHomeEndsTheRun) {
    if (::geteuid() == 0) {
        // Permission bits do not stop root; /proc takes no new directories from anyone.
        InitRun run = runInit("/proc/self/quillmoor-home");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out,
                  "error occurred writing config files, may not have correct permissions\n"
                  "mkdir /proc/self/quillmoor-home: no such file or directory\n");
        return;
    }
    // Execute permission stays so that stat can still answer ENOENT. Without it the workspace
    // would count as present and mkdir would not be tried.
    fs::permissions(home_, fs::perms::owner_read | fs::perms::owner_exec);
    InitRun run = runInit(home_);
    fs::permissions(home_, fs::perms::owner_all);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "error occurred writing config files, may not have correct permissions\nmkdir " +
                           ws() + ": permission denied\n");
}

// initConfig returns right after naming the file, so defaults, environment, seed and search are
// all skipped, and the named file is not read there. Hence every setting is empty, even the one
// both it and the environment define.
TEST_F(InitConfig, NamedSettingsFileReplacesTheSetUp) {
    ASSERT_EQ(runInit(home_).status, 0);
    fs::remove(ws("/config/config.toml"));
    std::ofstream(ws("/config/.config.json")) << R"({"hostsDirectory": "/from-json"})";
    const std::string named = root_ + "/mine.toml";
    std::ofstream(named) << "hostsDirectory = \"/from-named\"\n";
    InitRun run = runInit(home_, {{"HOSTSDIRECTORY", "/from-env"}}, named);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.configFile, named);
    for (auto& [key, value] : run.values) EXPECT_EQ(value, "") << key;
    // Shows that the loop above really checked seven values, not an empty report.
    EXPECT_EQ(run.values.size(), 7u);
    EXPECT_FALSE(fs::exists(ws("/config/config.toml"))) << "no seed file with a named settings file";
    EXPECT_TRUE(fs::is_directory(ws("/query"))) << "the workspace is still made";
}

}  // namespace
}  // namespace quillmoor::cmd
