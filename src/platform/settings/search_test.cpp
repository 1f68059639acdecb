// Tests of finding, loading and parsing the settings file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "platform/settings/store.hpp"
#include "process.hpp"

namespace quillmoor::platform::settings {
namespace {

namespace fs = std::filesystem;

using Dir = quillmoor::testing::TempDir;
using quillmoor::testing::writeFile;

// A text per format that sets hostsDirectory to "/from-<extension>".
std::string sample(const std::string& ext) {
    const std::string v = "/from-" + ext;
    if (ext == "json") return R"({"hostsDirectory": ")" + v + "\"}";
    if (ext == "toml" || ext == "hcl") return "hostsDirectory = \"" + v + "\"\n";
    if (ext == "yaml" || ext == "yml") return "hostsDirectory: " + v + "\n";
    if (ext == "properties" || ext == "props" || ext == "prop") return "hostsDirectory=" + v + "\n";
    // The upper-case name must still answer a lookup of hostsDirectory, because keys are lowered
    // when stored.
    if (ext == "dotenv" || ext == "env") return "HOSTSDIRECTORY=" + v + "\n";
    return "hostsDirectory = " + v + "\n";  // INI: qualified by its section, so sets nothing
}

// The "/default" value lets a test tell "nothing was taken from a file" from a value that was
// read. No environment source is switched on, so the process environment cannot affect the
// results.
Store storeFor(const Dir& dir) {
    Store store;
    store.addConfigPath(dir.path());
    store.setConfigName(".config");
    store.setDefault("hostsDirectory", "/default");
    return store;
}

// Pins the exact list, since its order decides which of several files in one directory is read.
TEST(SettingsSearch, ExtensionsInOrder) {
    EXPECT_EQ(searchedExtensions(),
              (std::vector<std::string>{"json", "toml", "yaml", "yml", "properties", "props", "prop", "hcl",
                                        "dotenv", "env", "ini"}));
}

TEST(SettingsSearch, EachExtensionIsFoundAndReadByItsFormat) {
    for (const std::string& ext : searchedExtensions()) {
        SCOPED_TRACE(ext);
        Dir dir;
        writeFile(dir.file(".config." + ext), sample(ext));
        Store store = storeFor(dir);
        auto read = store.readInConfig();
        ASSERT_TRUE(read.ok()) << read.error();
        EXPECT_EQ(read.value(), dir.file(".config." + ext));
        // The INI reader stores the key as "DEFAULT.hostsDirectory", lowered, so the plain key
        // still falls back to the default and the value is found only under its qualified name.
        EXPECT_EQ(store.get("hostsDirectory"), ext == "ini" ? "/default" : "/from-" + ext);
        if (ext == "ini") {
            EXPECT_EQ(store.get("default.hostsDirectory"), "/from-ini");
        }
    }
}

TEST(SettingsSearch, EarlierExtensionWins) {
    const auto& exts = searchedExtensions();
    // Comparing neighbours is enough to cover the order: eleven extensions give ten pairs. Writing
    // the bound as i + 1 < size also avoids an unsigned wrap on an empty list.
    for (size_t i = 0; i + 1 < exts.size(); ++i) {
        SCOPED_TRACE(exts[i] + " before " + exts[i + 1]);
        Dir dir;
        // The later extension is written first, so the winner cannot be explained by which file
        // was created first.
        writeFile(dir.file(".config." + exts[i + 1]), sample(exts[i + 1]));
        writeFile(dir.file(".config." + exts[i]), sample(exts[i]));
        Store store = storeFor(dir);
        auto read = store.readInConfig();
        ASSERT_TRUE(read.ok()) << read.error();
        EXPECT_EQ(read.value(), dir.file(".config." + exts[i]));
    }
}

// The first two candidates exist as names but must not stop the search: .config.json is a
// directory, and the target of .config.toml is missing, so stat fails on it. The third extension,
// yaml, is the one read.
TEST(SettingsSearch, DirectoriesAndDanglingLinksAreSkipped) {
    Dir dir;
    fs::create_directory(dir.file(".config.json"));
    fs::create_symlink(dir.file("missing"), dir.file(".config.toml"));
    writeFile(dir.file(".config.yaml"), sample("yaml"));
    Store store = storeFor(dir);
    auto read = store.readInConfig();
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read.value(), dir.file(".config.yaml"));
    EXPECT_EQ(store.get("hostsDirectory"), "/from-yaml");
}

// The counterpart of the dangling link: stat sees the regular file behind the link, and the format
// comes from the link's own extension, as "real" has none.
TEST(SettingsSearch, LinkToAFileIsRead) {
    Dir dir;
    writeFile(dir.file("real"), sample("json"));
    fs::create_symlink(dir.file("real"), dir.file(".config.json"));
    Store store = storeFor(dir);
    auto read = store.readInConfig();
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(store.get("hostsDirectory"), "/from-json");
}

// The good TOML file must not rescue the broken JSON one: the search stops at the first file
// found, and its parse failure leaves the default in force.
TEST(SettingsSearch, FirstMatchThatCannotBeParsedMeansNothingRead) {
    Dir dir;
    writeFile(dir.file(".config.json"), "{ not json");
    writeFile(dir.file(".config.toml"), sample("toml"));
    Store store = storeFor(dir);
    EXPECT_FALSE(store.readInConfig().ok());
    EXPECT_EQ(store.get("hostsDirectory"), "/default");
}

TEST(SettingsSearch, NothingFound) {
    Dir dir;
    writeFile(dir.file("config.toml"), sample("toml"));  // not the searched base name
    writeFile(dir.file(".config"), sample("toml"));      // no extension
    Store store = storeFor(dir);
    EXPECT_FALSE(store.readInConfig().ok());
    EXPECT_EQ(store.get("hostsDirectory"), "/default");
}

TEST(SettingsSearch, ReportedPathIsNormalised) {
    Dir dir;
    writeFile(dir.file(".config.toml"), sample("toml"));
    Store store;
    // The added tail cleans away to nothing: the empty parts and "." are dropped, and "sub" is
    // taken back by "..". No "sub" directory exists here, so this works only because the path is
    // cleaned as text.
    store.addConfigPath(dir.path() + "//./sub/..//");
    store.setConfigName(".config");
    auto read = store.readInConfig();
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read.value(), dir.path() + "/.config.toml");
}

// The FIFO passes the search's test, as it is not a directory, so the refusal has to come from the
// file read.
TEST(SettingsSearch, SpecialFilesAreNotRead) {
    Dir dir;
    ASSERT_EQ(::mkfifo(dir.file(".config.json").c_str(), 0644), 0);
    Store store = storeFor(dir);
    // A FIFO with no writer would block an ordinary open for ever.
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(store.readInConfig().ok());
    // Catches a read that waits and then gives up; one that blocks for ever would hang the test
    // before this check.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(store.get("hostsDirectory"), "/default");
}

TEST(SettingsSearch, HugeFilesAreNotRead) {
    // 50 MiB of blanks, far over the 1 MiB limit. The valid sample goes in front of them, so
    // reading just the start of the file would set the value and fail the check on the default.
    const std::string filler(50u << 20, ' ');
    for (const std::string& ext : searchedExtensions()) {
        SCOPED_TRACE(ext);
        Dir dir;
        writeFile(dir.file(".config." + ext), sample(ext) + filler);
        Store store = storeFor(dir);
        EXPECT_FALSE(store.readInConfig().ok());
        EXPECT_EQ(store.get("hostsDirectory"), "/default");
    }
}

TEST(SettingsSearch, NamedFileIsReadByItsExtension) {
    Dir dir;
    writeFile(dir.file("mine.yml"), sample("yml"));
    writeFile(dir.file("mine.conf"), sample("toml"));
    Store store;
    store.setConfigFile(dir.file("mine.yml"));
    auto read = store.readInConfig();
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read.value(), dir.file("mine.yml"));
    EXPECT_EQ(store.get("hostsDirectory"), "/from-yml");

    // The text of mine.conf is valid TOML, but no format has the extension "conf", so the content
    // is not used to guess one.
    store.setConfigFile(dir.file("mine.conf"));
    EXPECT_FALSE(store.readInConfig().ok());
    store.setConfigFile(dir.file("absent.json"));
    EXPECT_FALSE(store.readInConfig().ok());
    EXPECT_EQ(store.get("hostsDirectory"), "/from-yml") << "a failed read keeps what was read before";
}

TEST(ParseSettings, RefusesWhatIsNotText) {
    // Explicit lengths keep the NULs, at which a plain C string would end. The second text is
    // valid UTF-8 and must be refused for its NUL alone: nine bytes are the eight of a good line
    // plus the NUL. In the third, C3 is not followed by a continuation byte, and the last stops
    // inside a three-byte character.
    const std::string junk[] = {
        std::string("\x00\x01\x02\xff\xfe\x80 = \x9f\n", 12),
        std::string("k = \"v\"\n\x00\n", 9),
        "k = \"\xc3\x28\"\n",
        "\xef\xbb",
    };
    for (const std::string& ext : searchedExtensions()) {
        for (const std::string& text : junk) {
            SCOPED_TRACE(ext + ": " + ::testing::PrintToString(text));
            EXPECT_FALSE(parseSettings(ext, text).ok());
        }
    }
}

TEST(ParseSettings, UnknownFormatAndExtensionCase) {
    EXPECT_FALSE(parseSettings("conf", "a = 1\n").ok());
    EXPECT_FALSE(parseSettings("", "a = 1\n").ok());
    // An upper-case extension works because parseSettings lowers it before comparing it with the
    // table.
    auto upper = parseSettings("TOML", "a = 1\n");
    ASSERT_TRUE(upper.ok()) << upper.error();
    EXPECT_EQ(upper.value().at("a"), "1");
}

TEST(CleanDirectory, Table) {
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // Relative and empty inputs depend on where the test runs, so their expected values are built
    // from the working directory. When that is "/", it is left out of the prefix, or the expected
    // text would begin with "//".
    const std::string here = cwd;
    const std::pair<std::string, std::string> cases[] = {
        {"/home/u/.quillmoor/config/", "/home/u/.quillmoor/config"},
        {"/home/u//.quillmoor/config/", "/home/u/.quillmoor/config"},
        {"/a/./b/../c", "/a/c"},
        {"/../x", "/x"},
        {"/", "/"},
        {"//", "/"},
        {"rel/dir/", (here == "/" ? "" : here) + "/rel/dir"},
        {"", here},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(cleanDirectory(in), out) << in;
}

}  // namespace
}  // namespace quillmoor::platform::settings
