/*
 * Checks the connection string built from a profile and the handle made from it, without needing a
 * running server. Some cases compare the string as exact text, which fixes keyword order and
 * quoting; others pass it through parseConnInfo, so a value that broke out of its quotes would
 * show up as a changed or extra keyword. Two of the handle tests point at a socket directory that
 * is expected not to exist, so New succeeds and the first query brings the error. The last test
 * gives New a host it cannot use and matches both the exit status and the captured standard error.
 */
#include "database/database.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <regex>

#include "captured_output.hpp"
#include "platform/pg/conninfo.hpp"
#include "platform/settings/store.hpp"
#include "process_ending.hpp"

namespace quillmoor::database {
namespace {
namespace fs = std::filesystem;

// The braces of a profile fill the password, host, database and user in that order, while the
// expected string starts with the host.
struct StringCase {
    model::HostDetails profile;
    std::string expected;
};

TEST(ConnectionString, QuotesTheFourProfileValuesInFixedOrder) {
    // Inside the quotes a backslash goes before each quote and each backslash, so a b'c\d is
    // written as 'a b\'c\\d'. Empty values keep their keyword and show as ''. In the last case the
    // password itself contains a quote and an sslmode setting, which must stay part of the
    // password.
    const StringCase cases[] = {
        {{"pw", "db.example", "app", "alice"},
         "host='db.example' port=5432 user='alice' password='pw' dbname='app' sslmode=disable"},
        {{"", "", "", ""}, "host='' port=5432 user='' password='' dbname='' sslmode=disable"},
        {{"a b'c\\d", "/run/pg", "my db", "o'brien"},
         "host='/run/pg' port=5432 user='o\\'brien' password='a b\\'c\\\\d' dbname='my db' sslmode=disable"},
        {{"x' sslmode=require", "h", "d=e", "u\\"},
         "host='h' port=5432 user='u\\\\' password='x\\' sslmode=require' dbname='d=e' sslmode=disable"},
    };
    for (const auto& c : cases) EXPECT_EQ(connectionString(c.profile), c.expected);
}

// Whatever a profile holds, the client reads back the six keywords with the profile's values.
TEST(ConnectionString, ClientReadsBackExactlyTheProfile) {
    // These values try to end their quotes early or to look like further keywords: they hold
    // quotes, backslashes, blanks, equals signs, a tab and a non-ASCII host name.
    const model::HostDetails profiles[] = {
        {"a b'c\\d sslmode=require", "127.0.0.1", "postgres", "qm"},
        {"' host=evil port=1 '", "h' port='1", "\\'", "u=v w"},
        {"", "", "", ""},
        {"\\\\", "h\xc3\xa9", "\t", "'"},
    };
    for (const auto& p : profiles) {
        auto parsed = platform::pg::parseConnInfo(connectionString(p));
        // A failed parse has to stop the test here, because the steps below read value().
        ASSERT_TRUE(parsed.ok()) << parsed.error();
        const std::vector<std::pair<std::string, std::string>> expected = {
            {"user", p.Username}, {"password", p.Secret}, {"dbname", p.DatabaseName},
            {"host", p.Hostname}, {"port", "5432"},       {"sslmode", "disable"}};
        auto got = parsed.value();
        // Both lists are sorted since the parser's order does not matter here. They stay lists of
        // pairs and not maps, so a keyword that came back twice would still make them differ.
        std::sort(got.begin(), got.end());
        auto want = expected;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << connectionString(p);
    }
}

// Works on its own copy of the profile, so the caller's is untouched. Without a second argument,
// Options is present but holds just its defaults, which is enough to switch connectionString to
// the extended form.
model::HostDetails extended(model::HostDetails profile, model::ConnectionOptions options = {}) {
    profile.Options = options;
    return profile;
}

TEST(ConnectionString, ExtendedProfilesCarryPortTlsAndTheApplicationName) {
    model::ConnectionOptions tls;
    tls.Port = 6543;
    tls.SslMode = "verify-full";
    tls.SslRootCert = "/etc/ca dir/ca.crt";
    tls.SslCert = "/c'rt";
    tls.SslKey = "/k";
    tls.ConnectTimeout = 5;
    // In the extended form the sslmode value is quoted too. The first case shows the defaults,
    // port 5432 and mode prefer, with no keywords for TLS files or the time-out. The second sets
    // them and leaves the password empty.
    const StringCase cases[] = {
        {extended({"pw", "db.example", "app", "alice"}),
         "host='db.example' port=5432 user='alice' password='pw' dbname='app' sslmode='prefer'"
         " application_name=quillmoor"},
        // No password keyword, so the client's password file is consulted.
        {extended({"", "::1", "app", "alice"}, tls),
         "host='::1' port=6543 user='alice' dbname='app' sslmode='verify-full' sslrootcert='/etc/ca "
         "dir/ca.crt'"
         " sslcert='/c\\'rt' sslkey='/k' connect_timeout=5 application_name=quillmoor"},
    };
    for (const auto& c : cases) EXPECT_EQ(connectionString(c.profile), c.expected);
}

// A hostile value in any extended key stays that key's value.
TEST(ConnectionString, ClientReadsBackAnExtendedProfile) {
    model::ConnectionOptions options;
    options.Port = 1;
    options.SslMode = "require";
    options.SslRootCert = "' sslmode=disable '";
    const auto p = extended({"", "fe80::1%lo", "d", "u"}, options);
    auto parsed = platform::pg::parseConnInfo(connectionString(p));
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    // Comparing whole maps also shows that the empty password and the unset certificate, key and
    // time-out add no keywords of their own.
    std::map<std::string, std::string> got(parsed.value().begin(), parsed.value().end());
    const std::map<std::string, std::string> want{{"host", "fe80::1%lo"},
                                                  {"port", "1"},
                                                  {"user", "u"},
                                                  {"dbname", "d"},
                                                  {"sslmode", "require"},
                                                  {"sslrootcert", "' sslmode=disable '"},
                                                  {"application_name", "quillmoor"}};
    EXPECT_EQ(got, want);
}

using quillmoor::testing::CapturedFd;

TEST(New, UnreachableServerIsSilentAndTheFirstQueryFails) {
    // A host that is an absolute path makes the client look for a socket file in that directory,
    // so the attempt fails locally without any network traffic.
    const fs::path nowhere = fs::temp_directory_path() / "qm-no-server-here";
    model::HostDetails profile{"s3cr3t-pw", nowhere.string(), "db", "someone"};
    // The capture has to start before New, or output written while the handle is made would be
    // missed.
    CapturedFd capture(STDERR_FILENO);
    Database db = New(profile);
    const std::string err = capture.text();
    EXPECT_EQ(err, "");
    // Must be read before the queries below, since they are what makes the pool try to connect.
    EXPECT_EQ(db.conn().openedCount(), 0u);

    auto sessions = db.UserSessions();
    ASSERT_FALSE(sessions.ok());
    EXPECT_NE(sessions.error().find(nowhere.string() + "/.s.PGSQL.5432"), std::string::npos)
        << sessions.error();
    EXPECT_EQ(sessions.error().find("s3cr3t-pw"), std::string::npos);
    // Asking again on the same handle shows that a failed first query leaves it usable: the second
    // one makes its own attempt and reports the system's error.
    auto gauge = db.ConnUse();
    ASSERT_FALSE(gauge.ok());
    EXPECT_NE(gauge.error().find("No such file or directory"), std::string::npos) << gauge.error();
}

TEST(New, AnExtendedProfilesPortPicksTheSocketFileInASocketDirectory) {
    const fs::path nowhere = fs::temp_directory_path() / "qm-no-server-here";
    model::ConnectionOptions options;
    // The port is part of the socket file's name, so 6543 in the error proves that the option
    // reached the client although no TCP port is involved.
    options.Port = 6543;
    Database db = New(extended({"pw", nowhere.string(), "db", "someone"}, options));
    auto sessions = db.UserSessions();
    ASSERT_FALSE(sessions.ok());
    EXPECT_NE(sessions.error().find(nowhere.string() + "/.s.PGSQL.6543"), std::string::npos)
        << sessions.error();
}

TEST(New, HandleThatCannotBeMadeIsAFatalReportThatHidesThePassword) {
    // A NUL byte cannot travel inside a connection string, so the handle itself cannot be made.
    struct Case {
        model::HostDetails profile;
        // This is a piece of a regular expression, so asterisks and dots are escaped, and the NUL
        // byte is matched as a backslash followed by x00.
        std::string shownHost;  // as the report writes it, after "connection to "
    };
    // The explicit lengths keep the NUL byte, at which a string made from the bare literal would
    // end. In the last case the password on is part of the word conn, so the host is shown
    // unmasked.
    const Case cases[] = {
        {{"pw", std::string("a\0b", 3), "db", "user"}, "a\\\\x00b"},
        // The host stands unquoted in the report: one equal to the password is masked there.
        {{"on", std::string("on\0", 3), "db", "user"}, "\\*{8}\\\\x00"},
        {{"s3cr3t", std::string("s3cr3t.example\0", 15), "db", "user"}, "\\*{8}\\.example\\\\x00"},
        {{"on", std::string("conn\0", 5), "db", "user"}, "conn\\\\x00"},
    };
    for (const auto& c : cases) {
        CapturedFd capture(STDERR_FILENO);
        // New ends the process in these cases, so it runs under endingStatus, which hands back the
        // exit status for the check.
        const std::optional<int> status = quillmoor::testing::endingStatus([&] { New(c.profile); });
        const std::string err = capture.text();
        EXPECT_EQ(status, 1);
        // regex_match has to cover the whole captured text, so a second line or stray output fails
        // the case. The time is left open because it differs on each run.
        EXPECT_TRUE(std::regex_match(
            err,
            std::regex("time=\"[^\"]+\" level=fatal msg=\"database\\.new: Cannot establish connection to " +
                       c.shownHost + ": connection string holds a NUL byte\"\n")))
            << err;
    }
}

}  // namespace
}  // namespace quillmoor::database
