// The workspace and settings a run of the built binary leaves behind: directories, the seed
// settings file, the settings-file report and the failures that end the run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "process.hpp"

namespace quillmoor::testing {
namespace {

namespace fs = std::filesystem;

// Runs the binary against a home directory prepared by the test and checks the files, permissions
// and reports it leaves there. The fixture records the plain help screen first; tests then arrange
// the home, run a command through help(), and compare its output with that screen and the disk
// with tree() or with the seed text built here. That text must match the settings file byte for
// byte, and an empty hosts argument stands for the default directory under the given home. Tests
// that loop over cases clear leftovers themselves, since the fixture is set up once per test.
std::string seedFor(const std::string& h, const std::string& hosts = "", const std::string& level = "debug") {
    return "configdirectory = \"" + h +
           "/.quillmoor/config\"\n"
           "confighome = \".quillmoor\"\n"
           "hostsdirectory = \"" +
           (hosts.empty() ? h + "/.quillmoor/hosts" : hosts) +
           "\"\n"
           "logfile = \"log\"\n"
           "loglevel = \"" +
           level +
           "\"\n"
           "logsdirectory = \"" +
           h +
           "/.quillmoor/logs\"\n"
           "querydirectory = \"" +
           h + "/.quillmoor/query\"\n";
}

class Workspace : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so no test compares against a help
    // screen that was not obtained.
    void SetUp() override {
        // The home lies two levels below the temporary directory, so paths the tests place beside
        // it, such as /x or /nowhere, do not appear in tree().
        home_ = tmp_.path() + "/home/u";
        fs::create_directories(home_);
        // The root help screen, from a request that never sets the workspace up.
        TempDir elsewhere;
        ProcessSpec launch;
        launch.args = {"--help"};
        launch.env = baseEnv(elsewhere.path());
        ProcessResult reference = runQuillmoor(launch);
        ASSERT_EQ(reference.status, 0);
        // Taking the screen from the binary keeps these tests independent of its wording. It must
        // not be empty, or a run that printed nothing would pass the comparisons.
        helpScreen_ = reference.out;
        ASSERT_FALSE(helpScreen_.empty());
    }

    // The defaults run `help`, which sets the workspace up and needs no terminal. An empty home
    // argument means the fixture's own home.
    ProcessResult help(std::map<std::string, std::string> extra = {}, unsigned umask = 022,
                       std::vector<std::string> args = {"help"}, std::string home = "") const {
        ProcessSpec launch;
        launch.args = std::move(args);
        launch.env = baseEnv(home.empty() ? home_ : home);
        // Assigned after the base environment, so a test's value replaces one of the same name.
        for (auto& [k, v] : extra) launch.env[k] = v;
        launch.umask = umask;
        return runQuillmoor(launch);
    }

    // The argument needs its leading slash: "/hosts" gives <home>/.quillmoor/hosts, and no
    // argument gives the workspace directory itself.
    std::string ws(const std::string& rest = "") const { return home_ + "/.quillmoor" + rest; }

    // Every path below the home directory with its type and permission bits.
    std::map<std::string, std::string> tree() const {
        // A sorted map makes the comparison independent of the order in which the directory is
        // walked.
        std::map<std::string, std::string> out;
        for (auto& entry : fs::recursive_directory_iterator(home_)) {
            struct stat st {};
            ::lstat(entry.path().c_str(), &st);
            char mode[16];
            // One type letter and four octal digits, so a directory with mode 0755 becomes
            // "d0755"; the mask keeps the set-id and sticky bits, which would show as a leading
            // digit other than 0.
            std::snprintf(mode, sizeof mode, "%c%04o",
                          S_ISDIR(st.st_mode)   ? 'd'
                          : S_ISREG(st.st_mode) ? 'f'
                                                : 'o',
                          st.st_mode & 07777);
            // Cutting off the home's length leaves the key starting with a slash, as in
            // "/.quillmoor/config".
            out[entry.path().string().substr(home_.size())] = mode;
        }
        return out;
    }

    TempDir tmp_;
    std::string home_;
    std::string helpScreen_;
};

TEST_F(Workspace, FirstRunCreatesTheWorkspaceAndSeedSilently) {
    for (unsigned umask : {022u, 077u}) {
        SCOPED_TRACE(umask);
        // Without this the second round would find the directories of the first, still with the
        // modes of the other umask.
        fs::remove_all(ws());
        ProcessResult run = help({}, umask);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, helpScreen_);
        EXPECT_EQ(run.err, "");
        const bool open = umask == 022u;
        // The modes are the usual 0777 and 0666 less the umask: 022 leaves 0755 and 0644, 077
        // leaves 0700 and 0600.
        const std::string dir = open ? "d0755" : "d0700";
        EXPECT_EQ(tree(), (std::map<std::string, std::string>{
                              {"/.quillmoor", dir},
                              {"/.quillmoor/config", dir},
                              {"/.quillmoor/config/config.toml", open ? "f0644" : "f0600"},
                              {"/.quillmoor/hosts", dir},
                              {"/.quillmoor/logs", dir},
                              {"/.quillmoor/query", dir}}));
        EXPECT_EQ(readFile(ws("/config/config.toml")), seedFor(home_));
    }
}

TEST_F(Workspace, AddSetsTheWorkspaceUpBeforeItsForm) {
    // Without a terminal the form cannot start; the workspace is made before that.
    ProcessResult run = help({}, 022, {"add"});
    EXPECT_NE(run.status, 0);
    // Searched for rather than compared whole, because the failing form may print text of its own.
    EXPECT_EQ(run.out.find("Using config file"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("error occurred writing config files"), std::string::npos) << run.out;
    for (const char* dir : {"", "/logs", "/hosts", "/config", "/query"})
        EXPECT_TRUE(fs::is_directory(ws(dir))) << dir;
    EXPECT_EQ(readFile(ws("/config/config.toml")), seedFor(home_));
}

TEST_F(Workspace, SecondRunChangesNothing) {
    // The first run writes level info and the second runs without that variable, so a rewritten
    // seed would say debug and fail the last check.
    ASSERT_EQ(help({{"LOGLEVEL", "info"}}).status, 0);
    const auto before = tree();
    struct stat first {};
    ASSERT_EQ(::stat(ws("/config/config.toml").c_str(), &first), 0);
    ProcessResult again = help();
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, helpScreen_);
    EXPECT_EQ(tree(), before);
    struct stat second {};
    ASSERT_EQ(::stat(ws("/config/config.toml").c_str(), &second), 0);
    // The inode reveals a file replaced by a new one, the modification time one rewritten in place
    // with equal content.
    EXPECT_EQ(first.st_ino, second.st_ino);
    EXPECT_EQ(first.st_mtim.tv_sec, second.st_mtim.tv_sec);
    EXPECT_EQ(first.st_mtim.tv_nsec, second.st_mtim.tv_nsec);
    EXPECT_EQ(readFile(ws("/config/config.toml")), seedFor(home_, "", "info"));
}

TEST_F(Workspace, OverridesInTheSeedFile) {
    // Nothing creates this path in the test, so its existence after a run would be the program's
    // doing.
    const std::string elsewhere = tmp_.path() + "/x";
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        std::string seed;
    };
    const Case cases[] = {
        {"LOGLEVEL", {{"LOGLEVEL", "info"}}, seedFor(home_, "", "info")},
        {"empty HOSTSDIRECTORY ignored", {{"HOSTSDIRECTORY", ""}}, seedFor(home_)},
        {"HOSTSDIRECTORY elsewhere", {{"HOSTSDIRECTORY", elsewhere}}, seedFor(home_, elsewhere)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(ws());
        ProcessResult run = help(c.env);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, helpScreen_);
        EXPECT_EQ(readFile(ws("/config/config.toml")), c.seed);
        // The default hosts directory is expected even when the setting points elsewhere.
        EXPECT_TRUE(fs::is_directory(ws("/hosts")));
        EXPECT_FALSE(fs::exists(elsewhere)) << "a redirected directory is not created";
    }
}

TEST_F(Workspace, SettingsFileReport) {
    // Creates the config directory and the seed, so the runs below have only the searched files to
    // report on.
    ASSERT_EQ(help().status, 0);
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        std::string report;
    };
    const Case cases[] = {
        {"JSON before TOML",
         {{".config.json", R"({"HostsDirectory": "/from-json"})"},
          {".config.toml", "hostsDirectory = \"/t\"\n"}},
         "Using config file: " + ws("/config/.config.json") + "\n"},
        {"malformed TOML ignored", {{".config.toml", "hostsDirectory = \n[[["}}, ""},
        {"INI read but sets nothing",
         {{".config.ini", "hostsDirectory = /i\n"}},
         "Using config file: " + ws("/config/.config.ini") + "\n"},
        {"seed file name is not searched", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with the seed alone; it stays so that the last case can show it is not
        // reported.
        for (auto& entry : fs::directory_iterator(ws("/config")))
            if (entry.path().filename() != "config.toml") fs::remove_all(entry.path());
        for (auto& [name, content] : c.files) writeFile(ws("/config/" + name), content);
        ProcessResult run = help();
        EXPECT_EQ(run.status, 0);
        // The report comes before the help screen; for the malformed file both the report and
        // standard error are empty.
        EXPECT_EQ(run.out, c.report + helpScreen_);
        EXPECT_EQ(run.err, "");
    }
}

TEST_F(Workspace, WorkspaceThatIsARegularFile) {
    writeFile(ws(), "in the way");
    ProcessResult run = help();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, helpScreen_);
    // The file is neither replaced nor changed, and the run still succeeds, unlike the blocked
    // subdirectory in DirectoryThatCannotBeMadeEndsTheRun.
    EXPECT_EQ(tree(), (std::map<std::string, std::string>{{"/.quillmoor", "f0644"}}));
    EXPECT_EQ(readFile(ws()), "in the way");
}

TEST_F(Workspace, HomeEndingInSlash) {
    ProcessResult run = help({}, 022, {"help"}, home_ + "/");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, helpScreen_);
    // The slash is carried over as given, so the seed holds paths with "//.quillmoor", which name
    // the same place as the single slash in ws().
    EXPECT_EQ(readFile(ws("/config/config.toml")), seedFor(home_ + "/"));
}

TEST_F(Workspace, DirectoryThatCannotBeMadeEndsTheRun) {
    // A dangling link is nothing to the question "is anything there" and yet blocks mkdir,
    // for every user alike.
    fs::create_directories(ws());
    fs::create_symlink(tmp_.path() + "/nowhere", ws("/hosts"));
    ProcessResult run = help();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "error occurred writing config files, may not have correct permissions\n"
              "mkdir " +
                  ws("/hosts") + ": file exists\n");
    EXPECT_EQ(run.err, "");
    // The absent config and query directories show that the run stopped at hosts, after logs was
    // made.
    EXPECT_EQ(tree(),
              (std::map<std::string, std::string>{
                  {"/.quillmoor", "d0755"}, {"/.quillmoor/hosts", "o0777"}, {"/.quillmoor/logs", "d0755"}}));
}

TEST_F(Workspace, UnusableHomeEndsTheRun) {
    // Root passes permission bits, so take a home no one can create directories in.
    const std::string home = ::geteuid() == 0 ? "/proc/self/no-home" : tmp_.path() + "/locked/home";
    if (::geteuid() != 0) {
        fs::create_directories(tmp_.path() + "/locked");
        // Read and search permission without write lets the path be looked up but makes mkdir
        // fail.
        fs::permissions(tmp_.path() + "/locked", fs::perms::owner_read | fs::perms::owner_exec);
    }
    ProcessResult run = help({}, 022, {"help"}, home);
    if (::geteuid() != 0) fs::permissions(tmp_.path() + "/locked", fs::perms::owner_all);
    EXPECT_EQ(run.status, 1);
    const std::string reason = ::geteuid() == 0 ? "no such file or directory" : "permission denied";
    EXPECT_EQ(run.out,
              "error occurred writing config files, may not have correct permissions\n"
              "mkdir " +
                  home + ": " + reason + "\n");
}

TEST_F(Workspace, NamedSettingsFileSkipsSeedAndSearch) {
    fs::create_directories(ws("/config"));
    // A file the search would find and report; output equal to the bare help screen shows it was
    // passed over. The named mine.toml does not exist, and the run succeeds without mentioning it.
    writeFile(ws("/config/.config.json"), R"({"hostsDirectory": "/from-json"})");
    ProcessResult run = help({}, 022, {"--config", tmp_.path() + "/mine.toml", "help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, helpScreen_);
    EXPECT_TRUE(fs::is_directory(ws("/query")));
    EXPECT_FALSE(fs::exists(ws("/config/config.toml")));
}

}  // namespace
}  // namespace quillmoor::testing
