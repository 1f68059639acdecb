// Extended profiles end to end: the built binary adds a profile for a TLS-only server on a port
// of its own from the form, chooses it, and watches it with the header saying how it connected.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "cluster_facts.hpp"
#include "process.hpp"
#include "tmux.hpp"

namespace quillmoor::testing {
namespace {

using ::testing::HasSubstr;

// Drives the built program in tmux, from the profile form through the menu to the live view, and
// checks the screen, the exit code and the files it leaves. The fixture gives each test a
// temporary home and an environment that turns on extended profiles; run() starts a command there.
// The processes share nothing but that home, so a profile saved by "add", or written by the test,
// is what "load" finds.
const std::string& fact(const std::string& key) { return tlsClusterFact(key); }

class ExtendedProfiles : public ::testing::Test {
protected:
    std::map<std::string, std::string> env() const {
        auto e = baseEnv(home_.path());
        e["PROFILES"] = "extended";
        e["DASHBOARD"] = "live";
        e["LANG"] = "C.UTF-8";
        // The client's default CA file lives under the home directory; the variable is the
        // same setting for a home of the test's own.
        e["PGSSLROOTCERT"] = fact("ca_file");
        return e;
    }
    std::unique_ptr<TmuxSession> run(const std::string& command) const {
        TmuxSpec launch;
        launch.args = {command};
        launch.env = env();
        // A fixed size, so the text matched on the screen does not depend on the terminal the
        // tests run in.
        launch.cols = 100;
        launch.rows = 30;
        return std::make_unique<TmuxSession>(launch);
    }
    std::string hosts() const { return home_.path() + "/.quillmoor/hosts"; }

    TempDir home_;
};

TEST_F(ExtendedProfiles, AddChooseAndWatchATlsOnlyServerOnItsOwnPort) {
    auto add = run("add");
    ASSERT_TRUE(add->waitForText("sslmode")) << add->capture();
    // The form starts with a port and a mode already filled in.
    EXPECT_THAT(add->capture(), HasSubstr("5432"));
    EXPECT_THAT(add->capture(), HasSubstr("prefer"));
    // C-u empties the two prefilled fields; without it the port would be typed onto the end of
    // 5432. The last Tab leaves the mode field, so that Enter submits the form.
    add->sendKeys({"localhost", "Tab", fact("database"), "Tab", fact("user"), "Tab", fact("password"), "Tab",
                   "C-u", fact("port"), "Tab", "C-u", "verify-full", "Tab", "Enter"});
    // The file is read only after a clean exit, when the program has finished writing it.
    ASSERT_EQ(add->waitExit(), 0) << add->capture();
    // The whole text is compared, so key order, one-space indentation and the port as a bare
    // number are all fixed by this test.
    EXPECT_EQ(fileText(hosts() + "/localhost"),
              "{\n \"secret\": \"" + fact("password") +
                  "\",\n \"hostname\": \"localhost\",\n \"databaseName\": \"" + fact("database") +
                  "\",\n \"username\": \"" + fact("user") + "\",\n \"port\": " + fact("port") +
                  ",\n \"sslmode\": \"verify-full\"\n}");

    auto load = run("load");
    ASSERT_TRUE(load->waitForText("menu exits in")) << load->capture();
    EXPECT_THAT(load->capture(), HasSubstr("[x] localhost:" + fact("port")));
    load->sendKeys({"Enter"});
    // The saved profile names no CA file, so "verified" rests on PGSSLROOTCERT from env().
    ASSERT_TRUE(load->waitForText("(TLSv1.3 verified)", 8000)) << load->capture();
    ASSERT_TRUE(load->waitForText("PostgreSQL 15", 8000)) << load->capture();
    load->sendKeys({"q"});
    EXPECT_EQ(load->waitExit(), 0) << load->capture();
}

TEST_F(ExtendedProfiles, AProfileWithABadPortIsRefusedNamingTheKey) {
    std::filesystem::create_directories(hosts());
    // Written directly, without the form; 70000 lies above the highest port, 65535.
    writeFile(hosts() + "/db1", R"({"hostname":"db1","databaseName":"d","username":"u","port":70000})");
    auto load = run("load");
    ASSERT_TRUE(load->waitForText("menu exits in")) << load->capture();
    // The menu appears despite the bad profile; the refusal comes once it is chosen.
    load->sendKeys({"Enter"});
    EXPECT_EQ(load->waitExit(), 1) << load->capture();
    EXPECT_THAT(load->capture(),
                HasSubstr("invalid config file. port must be a whole number from 1 to 65535"));
    // The log names the profile as well as the reason, while the message checked on the screen
    // gives only the reason.
    EXPECT_THAT(fileText(home_.path() + "/.quillmoor/logs/log"),
                HasSubstr("loadFailed=db1 reason=\"port must be a whole number from 1 to 65535\""));
}

TEST_F(ExtendedProfiles, ThroughAPoolerTheViewWorksAndTheHeaderSaysSo) {
    std::filesystem::create_directories(hosts());
    // No sslmode is given, so the connection may go unencrypted, which the header must then say.
    writeFile(hosts() + "/127.0.0.1", "{\"hostname\":\"127.0.0.1\",\"databaseName\":\"" + fact("database") +
                                          "\",\"username\":\"" + fact("user") + "\",\"secret\":\"" +
                                          fact("password") + "\",\"port\":" + fact("pooler_port") + "}");
    auto load = run("load");
    ASSERT_TRUE(load->waitForText("menu exits in")) << load->capture();
    EXPECT_THAT(load->capture(), HasSubstr("[x] 127.0.0.1:" + fact("pooler_port")));
    load->sendKeys({"Enter"});
    // Waiting for the version as well shows that queries get answers through the pooler, beyond
    // the connection being made.
    ASSERT_TRUE(load->waitForText("(not encrypted, via a pooler)", 8000)) << load->capture();
    ASSERT_TRUE(load->waitForText("PostgreSQL 15", 8000)) << load->capture();
    load->sendKeys({"q"});
    EXPECT_EQ(load->waitExit(), 0) << load->capture();
}

}  // namespace
}  // namespace quillmoor::testing
