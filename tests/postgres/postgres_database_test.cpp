// The database handle against a running server: what reaches the server, and the two queries.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "captured_output.hpp"
#include "cluster_facts.hpp"
#include "database/database.hpp"
#include "database/queries.hpp"
#include "log_fixture.hpp"
#include "platform/settings/store.hpp"

namespace quillmoor::database {
namespace {
namespace fs = std::filesystem;
namespace pg = platform::pg;
using testing::clusterFact;
using testing::clusterProfile;

// Sets environment variables for one test and puts the old values back afterwards.
class EnvGuard {
public:
    EnvGuard() = default;
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;
    ~EnvGuard() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }
    void set(const std::string& name, const std::string& value) {
        remember(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }

private:
    void remember(const std::string& name) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Standard output and standard error caught while the object lives.
class OutputCapture {
public:
    // Both streams, stdout first.
    std::string finish() { return out_.text() + err_.text(); }

private:
    testing::CapturedFd out_{STDOUT_FILENO}, err_{STDERR_FILENO};
};

// Runs one statement on the handle's own pool and gives the first column of the first row.
std::string firstCell(Database& db, const std::string& sql) {
    auto result = db.conn().exec(sql);
    if (!result) throw std::runtime_error(sql + ": " + result.error());
    auto cell = result.value().text(0, 0);
    if (!cell) throw std::runtime_error(sql + ": " + cell.error());
    return cell.value();
}

std::unique_ptr<pg::Pool> adminPool() {
    auto pool = pg::Pool::create(pg::ConnectSettings{testing::adminConnInfo(), {}});
    if (!pool) throw std::runtime_error(pool.error());
    return std::move(pool).value();
}

class DatabaseOnServer : public testing::LogDirFixture {};

TEST_F(DatabaseOnServer, SocketDirectoryAndTcpHostsReachTheServer) {
    struct Case {
        std::string host;
        std::string serverAddress;  // inet_server_addr(), empty over the socket
    };
    const Case cases[] = {{clusterFact("socket_dir"), ""}, {clusterFact("tcp_host"), "127.0.0.1"}};
    for (const auto& c : cases) {
        Database db = New(clusterProfile("scram", c.host));
        EXPECT_EQ(firstCell(db, "select coalesce(host(inet_server_addr()), '')"), c.serverAddress) << c.host;
        EXPECT_EQ(firstCell(db, "select coalesce(inet_server_port(), 5432)::text"), "5432") << c.host;
        EXPECT_TRUE(db.ConnUse().ok()) << c.host;
    }
}

TEST_F(DatabaseOnServer, EveryPasswordMethodAuthenticatesAndRefusesAWrongPassword) {
    // The fixture really asks each role for its own method, and the md5 role's password is stored
    // as an md5 hash (else the server would quietly use SCRAM).
    auto admin = adminPool();
    const std::pair<std::string, std::string> methods[] = {{"qm_scram", "scram-sha-256 SCRAM-SHA-256$"},
                                                           {"qm_md5", "md5 md5"},
                                                           {"qm_plain", "password SCRAM-SHA-256$"}};
    for (const auto& [user, expected] : methods) {
        auto r =
            admin->exec("select r.auth_method || ' ' || left(a.rolpassword, length(split_part('" + expected +
                        "', ' ', 2))) from pg_hba_file_rules r, pg_authid a where a.rolname = '" + user +
                        "' and r.type = 'local' and (r.user_name = array[a.rolname::text] or r.user_name = "
                        "'{all}') order by r.line_number limit 1");
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r.value().text(0, 0).value(), expected) << user;
    }
    for (const std::string role : {"scram", "md5", "plain"}) {
        for (const std::string& host : {clusterFact("socket_dir"), clusterFact("tcp_host")}) {
            Database good = New(clusterProfile(role, host));
            auto gauge = good.ConnUse();
            EXPECT_TRUE(gauge.ok()) << role << " via " << host << ": " << gauge.error();
            EXPECT_EQ(firstCell(good, "select current_user"), clusterFact(role + "_user"));

            auto wrongProfile = clusterProfile(role, host);
            wrongProfile.Secret = "not-the-password";
            Database wrong = New(wrongProfile);
            auto refused = wrong.ConnUse();
            ASSERT_FALSE(refused.ok()) << role;
            EXPECT_NE(refused.error().find("password authentication failed for user \"" +
                                           clusterFact(role + "_user") + "\""),
                      std::string::npos)
                << refused.error();
        }
    }
}

TEST_F(DatabaseOnServer, AwkwardPasswordArrivesWholeAndTlsStaysOff) {
    EnvGuard env;
    env.set("PGSSLMODE", "require");
    auto profile = clusterProfile("odd", clusterFact("tcp_host"));
    ASSERT_EQ(profile.Secret, "a b'c\\d sslmode=require");
    Database db = New(profile);
    auto sessions = db.UserSessions();
    ASSERT_TRUE(sessions.ok()) << sessions.error();
    EXPECT_EQ(firstCell(db, "show ssl"), "on");
    EXPECT_EQ(firstCell(db, "select ssl::text from pg_stat_ssl where pid = pg_backend_pid()"), "false");

    // The same server does speak TLS to a client that asks for it.
    auto tls = pg::Pool::create(
        pg::ConnectSettings{"host=127.0.0.1 user=qm_scram password=scram-pw dbname=qm_main", {}});
    ASSERT_TRUE(tls.ok()) << tls.error();
    auto viaTls = tls.value()->exec("select ssl::text from pg_stat_ssl where pid = pg_backend_pid()");
    ASSERT_TRUE(viaTls.ok()) << viaTls.error();
    EXPECT_EQ(viaTls.value().text(0, 0).value(), "true");
}

TEST_F(DatabaseOnServer, TheSixSettingsWinOverTheEnvironmentAndOthersFollowIt) {
    EnvGuard env;
    env.set("PGHOST", "/nonexistent");
    env.set("PGPORT", "1");
    env.set("PGUSER", "nobody");
    env.set("PGPASSWORD", "wrong");
    env.set("PGDATABASE", "postgres");
    env.set("PGSSLMODE", "require");
    env.set("PGOPTIONS", "-c DateStyle=German -c extra_float_digits=0");
    env.set("PGCLIENTENCODING", "LATIN1");
    env.set("PGAPPNAME", "qm-env-check");
    env.set("PGDATESTYLE", "German");
    Database db = New(clusterProfile("scram"));
    EXPECT_EQ(firstCell(db, "select current_user || ' ' || current_database()"), "qm_scram qm_main");
    EXPECT_EQ(firstCell(db, "select coalesce(inet_server_port(), 5432)::text"), "5432");
    EXPECT_EQ(firstCell(db, "select ssl::text from pg_stat_ssl where pid = pg_backend_pid()"), "false");
    // Start-up settings of the session, whatever the environment asked for.
    EXPECT_EQ(firstCell(db, "show client_encoding"), "UTF8");
    EXPECT_EQ(firstCell(db, "show DateStyle"), "ISO, MDY");
    EXPECT_EQ(firstCell(db, "show extra_float_digits"), "2");
    // A keyword the connection string does not set comes from the environment.
    EXPECT_EQ(firstCell(db, "show application_name"), "qm-env-check");
}

// The client sends PGDATESTYLE on its own, after the options; a value the server rejects would
// refuse the login.
TEST_F(DatabaseOnServer, DateStyleIsIsoMdyWhateverTheEnvironmentSays) {
    const char* styles[] = {"German", "SQL, DMY", "Postgres, YMD", "no-such-style"};
    for (const char* style : styles) {
        EnvGuard env;
        env.set("PGDATESTYLE", style);
        env.set("PGOPTIONS", "-c DateStyle=German -c extra_float_digits=0");
        env.set("PGCLIENTENCODING", "LATIN1");
        env.set("PGTZ", "Asia/Kolkata");
        Database db = New(clusterProfile("scram"));
        EXPECT_EQ(
            firstCell(db,
                      "select current_setting('DateStyle') || '|' || current_setting('client_encoding') || "
                      "'|' || current_setting('extra_float_digits') || '|' || '2024-03-05'::date::text"),
            "ISO, MDY|UTF8|2|2024-03-05")
            << style;
    }
}

TEST_F(DatabaseOnServer, StartupSettingsAreInForceOnPooledConnections) {
    Database db = New(clusterProfile("scram"));
    ASSERT_TRUE(db.UserSessions().ok());
    EXPECT_EQ(
        firstCell(db,
                  "select current_setting('client_encoding') || '|' || current_setting('DateStyle') || '|' "
                  "|| current_setting('extra_float_digits')"),
        "UTF8|ISO, MDY|2");
    EXPECT_EQ(firstCell(db, "select '2024-03-05'::date::text"), "2024-03-05");
    EXPECT_EQ(db.conn().openedCount(), 1u);
}

TEST_F(DatabaseOnServer, EmptyProfileValuesAreSentAsEmptyValues) {
    EnvGuard env;
    env.set("PGPASSFILE", (dir_ / "no-such-passfile").string());
    // An empty database name means "the user's own database"; an absent one would take PGDATABASE.
    {
        env.set("PGDATABASE", "qm_main");
        auto profile = clusterProfile("scram");
        profile.DatabaseName = "";
        Database db = New(profile);
        EXPECT_EQ(firstCell(db, "select current_database()"), "qm_scram");
    }
    // An empty password is no password, even with the right one in PGPASSWORD.
    {
        env.set("PGPASSWORD", clusterFact("scram_password"));
        auto profile = clusterProfile("scram");
        profile.Secret = "";
        Database db = New(profile);
        auto refused = db.UserSessions();
        ASSERT_FALSE(refused.ok());
        EXPECT_NE(refused.error().find("no password supplied"), std::string::npos) << refused.error();
    }
    // An empty user is the client's own system user, not PGUSER.
    {
        env.set("PGUSER", clusterFact("scram_user"));
        env.set("PGPASSWORD", clusterFact("scram_password"));
        auto profile = clusterProfile("scram");
        profile.Username = "";
        Database db = New(profile);
        auto refused = db.ConnUse();
        ASSERT_FALSE(refused.ok());
        const std::string systemUser = ::getpwuid(::geteuid())->pw_name;
        EXPECT_NE(refused.error().find("for user \"" + systemUser + "\""), std::string::npos)
            << refused.error();
    }
    // An empty host is the client's default socket directory, not PGHOST.
    {
        env.set("PGHOST", clusterFact("socket_dir"));
        auto profile = clusterProfile("scram");
        profile.Hostname = "";
        Database db = New(profile);
        auto refused = db.ConnUse();
        ASSERT_FALSE(refused.ok());
        EXPECT_NE(refused.error().find("/.s.PGSQL.5432"), std::string::npos) << refused.error();
        EXPECT_EQ(refused.error().find(clusterFact("socket_dir")), std::string::npos) << refused.error();
    }
}

TEST_F(DatabaseOnServer, FailuresShowOnlyAtTheFirstQueryAndNeverShowThePassword) {
    const std::string secret = "pw-that-must-not-leak";
    const fs::path noServer = dir_ / "no-server";
    fs::create_directories(noServer);
    struct Case {
        const char* name;
        model::HostDetails profile;
        std::string errorPart;
    };
    // A server that rejects a database named like the password repeats the name in its error.
    const Case cases[] = {
        {"wrong password",
         {secret, clusterFact("socket_dir"), "qm_main", "qm_scram"},
         "password authentication failed for user \"qm_scram\""},
        {"no server", {secret, noServer.string(), "qm_main", "qm_scram"}, "No such file or directory"},
        {"server repeats it",
         {"known-pw", clusterFact("socket_dir"), "known-pw", "qm_known"},
         "database \"********\" does not exist"},
    };
    for (const auto& c : cases) {
        OutputCapture capture;
        Database db = New(c.profile);
        const auto opened = db.conn().openedCount();
        auto sessions = db.UserSessions();
        auto gauge = db.ConnUse();
        const std::string output = capture.finish();
        EXPECT_EQ(opened, 0u) << c.name;
        EXPECT_EQ(output, "") << c.name;
        ASSERT_FALSE(sessions.ok()) << c.name;
        ASSERT_FALSE(gauge.ok()) << c.name;
        for (const auto& error : {sessions.error(), gauge.error()}) {
            EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.name << ": " << error;
            EXPECT_EQ(error.find(c.profile.Secret), std::string::npos) << c.name << ": " << error;
        }
    }
    EXPECT_EQ(logText(), "");

    // A session that works leaves log lines, and none of them holds the password either.
    OutputCapture capture;
    Database db = New(clusterProfile("odd"));
    auto sessions = db.UserSessions();
    EXPECT_EQ(capture.finish(), "");
    ASSERT_TRUE(sessions.ok()) << sessions.error();
    EXPECT_NE(logText().find(" users on host"), std::string::npos);
    EXPECT_EQ(logText().find(clusterFact("odd_password")), std::string::npos);
}

// What real servers say about logins whose values equal the password, and about wrong passwords
// that are words of the message itself.
TEST_F(DatabaseOnServer, ErrorsKeepTheirWordsAndMaskOnlyThePasswordAsAValue) {
    const std::string socket =
        "connection to server on socket \"" + clusterFact("socket_dir") + "/.s.PGSQL.5432\" failed: ";
    const std::string tcp = "connection to server at \"127.0.0.1\", port 5432 failed: ";
    const std::string refused = "FATAL:  password authentication failed for user ";
    struct Case {
        model::HostDetails profile;  // secret, host, database, user
        std::string expected;
    };
    const std::string sock = clusterFact("socket_dir");
    const Case cases[] = {
        // Wrong passwords that are words, or parts of words, of the message.
        {{"on", sock, "qm_main", "qm_scram"}, socket + refused + "\"qm_scram\""},
        {{"a", sock, "qm_main", "qm_scram"}, socket + refused + "\"qm_scram\""},
        {{"pass", sock, "qm_main", "qm_scram"}, socket + refused + "\"qm_scram\""},
        {{"password", sock, "qm_main", "qm_scram"}, socket + refused + "\"qm_scram\""},
        {{"on", "127.0.0.1", "qm_main", "qm_scram"}, tcp + refused + "\"qm_scram\""},
        {{"password", "127.0.0.1", "qm_main", "qm_md5"}, tcp + refused + "\"qm_md5\""},
        // A user named like the (wrong) password: a role that exists, and one that does not.
        {{"password", sock, "qm_main", "password"}, socket + refused + "\"********\""},
        {{"on", sock, "qm_main", "on"}, socket + refused + "\"********\""},
        {{"a", "127.0.0.1", "qm_main", "a"}, tcp + refused + "\"********\""},
        // The right password, and a database named like it.
        {{"on", sock, "on", "qm_short"}, socket + "FATAL:  database \"********\" does not exist"},
        {{"scram-pw", "127.0.0.1", "scram-pw", "qm_scram"},
         tcp + "FATAL:  database \"********\" does not exist"},
    };
    for (const auto& c : cases) {
        OutputCapture capture;
        Database db = New(c.profile);
        auto sessions = db.UserSessions();
        auto gauge = db.ConnUse();
        EXPECT_EQ(capture.finish(), "");
        const std::string what = c.profile.Username + "/" + c.profile.Secret + "@" + c.profile.DatabaseName;
        ASSERT_FALSE(sessions.ok()) << what;
        ASSERT_FALSE(gauge.ok()) << what;
        EXPECT_EQ(sessions.error(), c.expected) << what;
        EXPECT_EQ(gauge.error(), c.expected) << what;
    }
    EXPECT_EQ(logText(), "");

    // A host named like the password is masked where the client names it.
    Database db = New({"qm-nohost-pw.invalid", "qm-nohost-pw.invalid", "qm_main", "qm_scram"});
    auto gauge = db.ConnUse();
    ASSERT_FALSE(gauge.ok());
    EXPECT_EQ(gauge.error().rfind("could not translate host name \"********\" to address: ", 0), 0u)
        << gauge.error();
    EXPECT_EQ(gauge.error().find("nohost"), std::string::npos) << gauge.error();
}

TEST_F(DatabaseOnServer, TwoUsersGiveTwoRecordsAndTwoEntriesInServerOrder) {
    Database db = New(clusterProfile("known"));
    auto sessions = db.UserSessions();
    ASSERT_TRUE(sessions.ok()) << sessions.error();

    // The order the server sends the rows in, read on a connection of our own.
    auto direct = pg::Pool::create(pg::ConnectSettings{connectionString(clusterProfile("known")), {}});
    ASSERT_TRUE(direct.ok());
    auto rows = direct.value()->exec(sessionsStatement);
    ASSERT_TRUE(rows.ok()) << rows.error();
    std::vector<model::Session> serverOrder;
    std::vector<std::string> expectedLines;
    for (int r = 0; r < rows.value().rowCount(); ++r) {
        const model::Session s{rows.value().text(r, 0).value(), rows.value().integer(r, 1).value()};
        serverOrder.push_back(s);
        expectedLines.push_back("level=info msg=\" count " + s.Username + " users on host\" session=" +
                                std::to_string(s.Count) + " users=" + s.Username);
    }
    ASSERT_EQ(serverOrder.size(), 2u);
    EXPECT_EQ(sessions.value(), serverOrder);
    std::vector<model::Session> sorted = sessions.value();
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.Username < b.Username; });
    EXPECT_EQ(sorted, (std::vector<model::Session>{{"amy", 1}, {"zed", 2}}));
    EXPECT_EQ(logLines(), expectedLines);
}

TEST_F(DatabaseOnServer, RealSessionsIncludeOurOwn) {
    Database db = New(clusterProfile("md5"));
    auto sessions = db.UserSessions();
    ASSERT_TRUE(sessions.ok()) << sessions.error();
    auto own = std::find_if(sessions.value().begin(), sessions.value().end(),
                            [](const model::Session& s) { return s.Username == "qm_md5"; });
    ASSERT_NE(own, sessions.value().end());
    EXPECT_GE(own->Count, 1);
    EXPECT_EQ(logLines().size(), sessions.value().size());
}

TEST_F(DatabaseOnServer, NoNamedSessionsGiveAnEmptyListAndNullSumFailsTheGauge) {
    Database db = New(clusterProfile("empty"));
    auto sessions = db.UserSessions();
    ASSERT_TRUE(sessions.ok()) << sessions.error();
    EXPECT_TRUE(sessions.value().empty());
    EXPECT_EQ(logText(), "");

    auto gauge = db.ConnUse();
    ASSERT_FALSE(gauge.ok());
    EXPECT_NE(gauge.error().find("NULL"), std::string::npos) << gauge.error();
}

TEST_F(DatabaseOnServer, GaugeGivesTheBackendSumAndTheConnectionLimit) {
    Database known = New(clusterProfile("known"));
    auto gauge = known.ConnUse();
    ASSERT_TRUE(gauge.ok()) << gauge.error();
    EXPECT_EQ(gauge.value(), (model::Guage{5, 100}));

    Database real = New(clusterProfile("scram"));
    auto live = real.ConnUse();
    ASSERT_TRUE(live.ok()) << live.error();
    EXPECT_GE(live.value().I, 1);  // our own session at least
    EXPECT_EQ(live.value().I1, std::stoll(clusterFact("max_connections")));
}

TEST_F(DatabaseOnServer, QueriesInARowReuseOneConnectionAndSendTheStatementsVerbatim) {
    EnvGuard env;
    const std::string app = "qm-reuse-" + std::to_string(::getpid());
    env.set("PGAPPNAME", app);
    Database db = New(clusterProfile("scram"));
    auto admin = adminPool();
    // What the handle's one session last ran, as the server saw it.
    const auto seen = [&]() -> std::vector<std::string> {
        auto r = admin->exec(
            "select query from pg_stat_activity where pid <> pg_backend_pid() and application_name = '" +
            app + "'");
        if (!r) throw std::runtime_error(r.error());
        std::vector<std::string> queries;
        for (int i = 0; i < r.value().rowCount(); ++i) queries.push_back(r.value().text(i, 0).value());
        return queries;
    };

    ASSERT_TRUE(db.UserSessions().ok());
    EXPECT_EQ(seen(),
              std::vector<std::string>{
                  "select usename, count(usename) from pg_stat_activity where usename is not null group by "
                  "usename"});
    ASSERT_TRUE(db.ConnUse().ok());
    EXPECT_EQ(seen(), std::vector<std::string>{"show max_connections"});
    EXPECT_EQ(db.conn().openedCount(), 1u);
}

TEST_F(DatabaseOnServer, OneHandleServesManyThreads) {
    constexpr int threads = 6;
    constexpr int rounds = 5;
    Database db = New(clusterProfile("known"));
    std::vector<std::string> failures(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r) {
                auto sessions = db.UserSessions();
                auto gauge = db.ConnUse();
                if (!sessions)
                    failures[t] = sessions.error();
                else if (sessions.value().size() != 2)
                    failures[t] = "wrong sessions";
                if (!gauge)
                    failures[t] = gauge.error();
                else if (!(gauge.value() == model::Guage{5, 100}))
                    failures[t] = "wrong gauge";
            }
        });
    }
    for (auto& w : workers) w.join();
    for (int t = 0; t < threads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
    const auto lines = logLines();
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(threads * rounds * 2));
    for (const auto& line : lines)
        EXPECT_TRUE(line == "level=info msg=\" count zed users on host\" session=2 users=zed" ||
                    line == "level=info msg=\" count amy users on host\" session=1 users=amy")
            << line;
    // Connections are reused rather than opened per statement. The pool keeps at most four
    // idle, so with six threads the ones given back last in a burst are closed and opened again
    // by later statements: far fewer than one per statement, but more than one per thread.
    constexpr int statements = threads * rounds * 3;  // one for the sessions, two for the gauge
    constexpr int keptIdle = 4;
    EXPECT_LE(db.conn().openedCount(), static_cast<std::size_t>(statements / 2));
    EXPECT_LE(db.conn().idleCount(), static_cast<std::size_t>(keptIdle));
}

}  // namespace
}  // namespace quillmoor::database
