// Tests of writing the settings as a new TOML file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "child.hpp"
#include "platform/settings/readers.hpp"
#include "platform/settings/store.hpp"
#include "process.hpp"

namespace quillmoor::platform::settings {
namespace {

namespace fs = std::filesystem;

using Dir = quillmoor::testing::TempDir;
using quillmoor::testing::fileText;

// Sets the process-wide file mode mask for one scope. umask returns the mask it replaces, and the
// destructor puts that back, even when an ASSERT leaves the test early.
class Umask {
public:
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }

private:
    mode_t old_;
};

TEST(TomlBasicString, Table) {
    const std::pair<std::string, std::string> cases[] = {
        {"", R"("")"},
        {"/home/u/.quillmoor/hosts", R"("/home/u/.quillmoor/hosts")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(C:\dir\)", R"("C:\\dir\\")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("a\0b", 3), R"("a\u0000b")"},
        {"\x01\x1b\x1f\x7f", R"("\u0001\u001B\u001F\u007F")"},
        {"\x0b", R"("\u000B")"},
        {"caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80\""},
        {"'single' $x #", R"("'single' $x #")"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(tomlBasicString(in), out) << ::testing::PrintToString(in);
}

// Ties the writer to the reader: whatever tomlBasicString escapes, readToml must undo. The keys
// are already lower case, so the maps can be compared directly although the store lowers keys.
TEST(SeedFile, ReadsBackAsTheSameValues) {
    Dir dir;
    Store store;
    const std::map<std::string, std::string> values = {{"quote", "a\"b"},
                                                       {"slash", "a\\b"},
                                                       {"controls", "\x01\t\n\r\x7f"},
                                                       {"unicode", "\xC3\xA9\xF0\x9F\x98\x80"}};
    for (auto& [k, v] : values) store.setDefault(k, v);
    ASSERT_TRUE(store.writeConfigIfAbsent(dir.file("s.toml")).ok());
    auto back = readToml(fileText(dir.file("s.toml")));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back.value(), values);
}

TEST(SeedFile, ExactLinesInKeyOrderWithModeLessUmask) {
    ::unsetenv("LOGLEVEL");
    ::setenv("LOGFILE", "from-env", 1);
    // The expected modes are 0644, 0600 and 0644: a mask of 022 takes away only write bits that
    // 0644 does not have, while 077 clears the read bits of group and others.
    for (mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
        SCOPED_TRACE(mask);
        Dir dir;
        Store store;
        store.setDefault("logLevel", "debug");
        store.setDefault("configHome", ".q");
        store.setDefault("logfile", "log");
        store.automaticEnv();
        {
            Umask um(mask);
            auto written = store.writeConfigIfAbsent(dir.file("config.toml"));
            ASSERT_TRUE(written.ok()) << written.error();
            EXPECT_EQ(written.value(), dir.file("config.toml"));
        }
        // Shows that the written value is the one get() answers: LOGFILE overrides the default
        // "log", while the unset LOGLEVEL leaves "debug". Keys come out lowered and sorted, not in
        // the order they were set.
        EXPECT_EQ(fileText(dir.file("config.toml")),
                  "confighome = \".q\"\nlogfile = \"from-env\"\nloglevel = \"debug\"\n");
        struct stat st {};
        ASSERT_EQ(::stat(dir.file("config.toml").c_str(), &st), 0);
        // The 07777 mask strips the file type bits from st_mode, leaving the permissions.
        EXPECT_EQ(st.st_mode & 07777, 0644 & ~mask);
    }
    ::unsetenv("LOGFILE");
}

TEST(SeedFile, AnythingAlreadyThereIsLeftAlone) {
    Dir dir;
    Store store;
    store.setDefault("k", "v");
    // The temporary stream is closed at the end of the statement, so "mine" is on file before the
    // store looks at the path.
    std::ofstream(dir.file("file")) << "mine";
    fs::create_directory(dir.file("dir"));
    fs::create_symlink(dir.file("nowhere"), dir.file("dangling"));
    EXPECT_FALSE(store.writeConfigIfAbsent(dir.file("file")).ok());
    EXPECT_FALSE(store.writeConfigIfAbsent(dir.file("dir")).ok());
    EXPECT_FALSE(store.writeConfigIfAbsent(dir.file("dangling")).ok());
    EXPECT_EQ(fileText(dir.file("file")), "mine");
    EXPECT_TRUE(fs::is_empty(dir.file("dir")));
    EXPECT_FALSE(fs::exists(dir.file("nowhere"))) << "the link was followed";
    // A missing parent also gives ENOENT from lstat, so this case gets as far as open and fails
    // there; no directory is created on the way.
    EXPECT_FALSE(store.writeConfigIfAbsent(dir.file("no-such-dir/config.toml")).ok());
    EXPECT_FALSE(fs::exists(dir.file("no-such-dir")));
}

// Runs `body` in a child process and gives its exit status.
template <typename F>
int inChild(F body) {
    // _exit ends the child without running exit handlers or returning into the test runner it was
    // copied from.
    return quillmoor::testing::exitCodeOf(quillmoor::testing::runInChild([&] { _exit(body()); }));
}

TEST(SeedFile, HalfWrittenFileIsRemoved) {
    Dir dir;
    const std::string path = dir.file("config.toml");
    // Runs in a child because the signal setting and the size limit apply to the whole process.
    // SIGXFSZ is ignored so that the write returns an error instead of the signal ending the
    // process.
    int status = inChild([&] {
        // A file-size limit below the content makes the write fail part-way.
        ::signal(SIGXFSZ, SIG_IGN);
        // The content is 209 bytes: 7 for the key, equals sign and opening quote, 200 for the
        // value, 2 for the closing quote and newline. Only 16 fit.
        rlimit limit{16, 16};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        Store store;
        store.setDefault("key", std::string(200, 'v'));
        // The result is turned round: 0 means the write was refused, as expected.
        return store.writeConfigIfAbsent(path).ok() ? 1 : 0;
    });
    EXPECT_EQ(status, 0) << "the write should have failed";
    EXPECT_FALSE(fs::exists(path));
}

TEST(SeedFile, RacingWritersLeaveOneWholeFile) {
    Dir dir;
    const std::string path = dir.file("config.toml");
    std::vector<pid_t> children;
    for (int i = 0; i < 8; ++i) {
        pid_t pid = ::fork();
        if (pid == 0) {
            Store store;
            // Each child writes its own letter, so child 2 writes 4096 times "c" beside id 2. A
            // file mixed from two writers would show a letter that does not match its id.
            store.setDefault("writer", std::string(4096, static_cast<char>('a' + i)));
            store.setDefault("id", std::to_string(i));
            (void)store.writeConfigIfAbsent(path);
            _exit(0);
        }
        children.push_back(pid);
    }
    // All children must end before the file is read, or the winner might still be writing it.
    for (pid_t pid : children) ::waitpid(pid, nullptr, 0);
    auto back = readToml(fileText(path));
    ASSERT_TRUE(back.ok()) << back.error();
    int id = std::stoi(back.value().at("id"));
    // Any child may win; only the agreement between the two values is checked.
    EXPECT_EQ(back.value().at("writer"), std::string(4096, static_cast<char>('a' + id)));
}

}  // namespace
}  // namespace quillmoor::platform::settings
