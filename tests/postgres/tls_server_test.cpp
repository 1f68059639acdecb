// Extended profiles against a server that takes TCP connections over TLS only.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

#include "cluster_facts.hpp"
#include "database/database.hpp"
#include "database/link.hpp"
#include "profile/profile.hpp"

namespace quillmoor::database {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

// Connects the database layer to a cluster that takes TCP only over TLS, and compares what the
// server reports about the session with what the client keeps in lastLink(). profileFor() writes a
// JSON profile and passes it through the extended reader, New() makes a Database of the result,
// and a first query brings out success or refusal. The cases cover certificate checks, the Unix
// socket, the password file, poolers and client certificates.
const std::string& fact(const std::string& key) { return testing::tlsClusterFact(key); }

/// A profile as the extended reader makes it from a file, so the test goes through the reader.
model::HostDetails profileFor(const std::string& host, const std::string& mode,
                              const std::string& rootCert = "",
                              const std::string& secret = fact("password")) {
    // The port is written as a JSON string here and as a number in the client certificate test, so
    // both forms go through the reader.
    std::string file = "{\"hostname\":\"" + host + "\",\"databaseName\":\"" + fact("database") +
                       "\",\"username\":\"" + fact("user") + "\",\"secret\":\"" + secret + "\",\"port\":\"" +
                       fact("port") + "\",\"sslmode\":\"" + mode + "\",\"connectTimeout\":10";
    // Left out when empty, so the reader sees a missing key and not an empty path.
    if (!rootCert.empty()) file += ",\"sslrootcert\":\"" + rootCert + "\"";
    file += "}";
    auto read = profile::decodeExtendedProfile(file, "/nonexistent-home");
    if (!read) throw std::runtime_error(read.error());
    return read.value();
}

// The statement must return a row whose first column is not NULL; there is no fallback to an empty
// text here. The error passes through masked() before it becomes part of the test's output.
std::string cell(Database& db, const std::string& sql) {
    auto rows = db.conn().exec(sql);
    if (!rows) throw std::runtime_error(db.masked(rows.error()));
    return rows.value().text(0, 0).value();
}

TEST(TlsServer, VerifyFullConnectsByNameAndAddressAndTheSessionIsEncrypted) {
    // verify-full compares the host as written with the names in the certificate, so each spelling
    // needs an entry of its own there: a name, an IPv4 address and an IPv6 address.
    for (const std::string host : {"127.0.0.1", "localhost", "::1"}) {
        SCOPED_TRACE(host);
        Database db = New(profileFor(host, "verify-full", fact("ca_file")));
        // The server's own view of this session, beside what the client says.
        EXPECT_EQ(
            cell(db, "select ssl::text || ' ' || version from pg_stat_ssl where pid = pg_backend_pid()"),
            "true TLSv1.3");
        EXPECT_EQ(cell(db, "select application_name from pg_stat_activity where pid = pg_backend_pid()"),
                  "quillmoor");
        // Read after the queries above, when a session has certainly been opened.
        const auto link = db.conn().lastLink();
        ASSERT_TRUE(link.has_value());
        EXPECT_TRUE(link->encrypted);
        EXPECT_FALSE(link->pooled);
        // The text needs both arguments: the protocol comes from the link, while "verified"
        // depends on the profile, as the same TLSv1.3 under prefer reads "not verified".
        EXPECT_EQ(linkText(profileFor(host, "verify-full", fact("ca_file")), link), "TLSv1.3 verified");
        auto sessions = db.UserSessions();
        EXPECT_TRUE(sessions.ok()) << sessions.error();
    }
}

// The message is only a part of the expected error, since the client may put its own words around
// it.
struct RefusedCase {
    const char* name;
    model::HostDetails profile;
    std::string message;
};

TEST(TlsServer, AWrongCaAHostNameNotInTheCertificateAndPlainTcpAreRefusedWithTheClientsMessage) {
    // The first two are refused by the client while it checks the certificate: one has the wrong
    // issuer, the other a loopback address that the certificate does not list. The third never
    // asks for TLS, so it is the server that turns it away, by its pg_hba.conf rules.
    const RefusedCase cases[] = {
        {"another CA", profileFor("127.0.0.1", "verify-full", fact("other_ca_file")),
         "certificate verify failed"},
        {"a name the certificate lacks", profileFor("127.0.0.2", "verify-full", fact("ca_file")),
         "server certificate for \"localhost\" (and 2 other names) does not match host name \"127.0.0.2\""},
        {"no encryption", profileFor("127.0.0.1", "disable"),
         "no pg_hba.conf entry for host \"127.0.0.1\", user \"qm_tls\", database \"qm_main\", no encryption"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Database db = New(c.profile);
        // New() reports no failure itself; the refusal arrives as the result of the first query.
        auto gauge = db.ConnUse();
        ASSERT_FALSE(gauge.ok());
        EXPECT_THAT(gauge.error(), HasSubstr(c.message));
        EXPECT_THAT(gauge.error(), Not(HasSubstr(fact("password"))));
        // No session was opened, so there must be no link to describe.
        EXPECT_FALSE(db.conn().lastLink().has_value());
    }
}

TEST(TlsServer, PreferEncryptsWithoutVerifyingAndASocketDirectoryPicksTheSocketOfThePort) {
    Database tcp = New(profileFor("127.0.0.1", "prefer"));
    // Asked of the server, because prefer would also accept an unencrypted session without an
    // error.
    EXPECT_EQ(cell(tcp, "select ssl::text from pg_stat_ssl where pid = pg_backend_pid()"), "true");
    EXPECT_EQ(linkText(profileFor("127.0.0.1", "prefer"), tcp.conn().lastLink()), "TLSv1.3 not verified");

    // The socket file is .s.PGSQL.<port>, not the default port's.
    const auto local = profileFor(fact("socket_dir"), "prefer");
    Database socket = New(local);
    // inet_server_port() is NULL on a Unix socket, so coalesce yields "socket"; the port setting
    // then shows that the server behind that socket is the intended one.
    EXPECT_EQ(
        cell(socket, "select coalesce(inet_server_port()::text, 'socket') || ' ' || current_setting('port')"),
        "socket " + fact("port"));
    // libpq does not use TLS over a Unix socket, so prefer ends up unencrypted here.
    EXPECT_EQ(linkText(local, socket.conn().lastLink()), "not encrypted");
}

TEST(TlsServer, AnEmptyPasswordIsLookedUpInThePasswordFile) {
    const std::string passfile = ::testing::TempDir() + "/qm-tls-pgpass";
    {
        std::ofstream out(passfile);
        out << "127.0.0.1:" << fact("port") << ":" << fact("database") << ":" << fact("user") << ":"
            << fact("password") << "\n";
    }
    // libpq ignores a password file that group or others can read, so without this mode the lookup
    // would find nothing.
    ASSERT_EQ(::chmod(passfile.c_str(), 0600), 0);
    const char* before = std::getenv("PGPASSFILE");
    // Copied because the pointer from getenv may no longer be valid after setenv changes the
    // variable.
    const std::string saved = before ? before : "";
    ::setenv("PGPASSFILE", passfile.c_str(), 1);
    ::unsetenv("PGPASSWORD");
    Database db = New(profileFor("127.0.0.1", "verify-full", fact("ca_file"), ""));
    // The query runs while PGPASSFILE still names the test's file. The variable is put back before
    // the result is checked, so a failure does not leave it changed for later tests.
    auto sessions = db.UserSessions();
    if (before)
        ::setenv("PGPASSFILE", saved.c_str(), 1);
    else
        ::unsetenv("PGPASSFILE");
    EXPECT_TRUE(sessions.ok()) << sessions.error();

    // Without the file the server's refusal comes back.
    ::setenv("PGPASSFILE", (passfile + ".missing").c_str(), 1);
    // A new Database, because the first one may still hold the session it signed in.
    Database none = New(profileFor("127.0.0.1", "verify-full", fact("ca_file"), ""));
    auto refused = none.UserSessions();
    if (before)
        ::setenv("PGPASSFILE", saved.c_str(), 1);
    else
        ::unsetenv("PGPASSFILE");
    ASSERT_FALSE(refused.ok());
    EXPECT_THAT(refused.error(), HasSubstr("no password supplied"));
}

TEST(TlsServer, ThroughAPoolerTheLinkSaysSoAndTheQueriesWork) {
    auto viaPooler = profileFor("127.0.0.1", "prefer");
    // Only the port changes, after the reader has run, so the rest of the profile is the same as
    // for a direct connection.
    viaPooler.Options->Port = std::stoi(fact("pooler_port"));
    Database db = New(viaPooler);
    auto gauge = db.ConnUse();
    ASSERT_TRUE(gauge.ok()) << gauge.error();
    // The server's own port, although the client dialled the pooler's: the query really went
    // through to the server.
    EXPECT_EQ(cell(db, "select current_setting('port')"), fact("port"));
    const auto link = db.conn().lastLink();
    ASSERT_TRUE(link.has_value());
    EXPECT_TRUE(link->pooled);
    // This describes the client's own stretch, up to the pooler, and not the one from there to the
    // server.
    EXPECT_EQ(linkText(viaPooler, link), "not encrypted, via a pooler");

    // Straight to the server, the same check finds no pooler.
    Database direct = New(profileFor("127.0.0.1", "require"));
    ASSERT_TRUE(direct.ConnUse().ok());
    ASSERT_TRUE(direct.conn().lastLink().has_value());
    EXPECT_FALSE(direct.conn().lastLink()->pooled);
}

TEST(TlsServer, APoolerThatRefusesTheSessionSettingsSaysSoInItsOwnWords) {
    auto viaPooler = profileFor("127.0.0.1", "prefer");
    viaPooler.Options->Port = std::stoi(fact("strict_pooler_port"));
    Database db = New(viaPooler);
    auto sessions = db.UserSessions();
    ASSERT_FALSE(sessions.ok());
    // The session settings travel in the startup parameter "options", so this pooler refuses the
    // connection before any query runs.
    EXPECT_THAT(sessions.error(), HasSubstr("unsupported startup parameter: options"));
}

TEST(TlsServer, AClientCertificateNamedFromTheHomeDirectorySignsIn) {
    // The certificates' directory stands in for the home directory, so "~/" must be expanded.
    const std::string file = "{\"hostname\":\"localhost\",\"databaseName\":\"" + fact("database") +
                             "\",\"username\":\"" + fact("cert_user") + "\",\"port\":" + fact("port") +
                             ",\"sslmode\":\"verify-full\",\"sslrootcert\":\"~/ca.crt\","
                             "\"sslcert\":\"~/client.crt\",\"sslkey\":\"~/client.key\"}";
    auto read = profile::decodeExtendedProfile(file, fact("certs_dir"));
    ASSERT_TRUE(read.ok()) << read.error();
    Database db = New(read.value());
    // The profile has no password, so the certificate must do the signing in. The server's view
    // shows both the role and the certificate's subject, which carry the same name.
    EXPECT_EQ(
        cell(db, "select current_user || ' ' || client_dn from pg_stat_ssl where pid = pg_backend_pid()"),
        fact("cert_user") + " /CN=" + fact("cert_user"));

    // Without the key the server asks for a certificate the client cannot give.
    auto keyless = read.value();
    // Certificate and key are cleared together, while user, mode and CA stay, so the missing
    // certificate is the only difference from the session above.
    keyless.Options->SslCert.clear();
    keyless.Options->SslKey.clear();
    Database refused = New(keyless);
    auto gauge = refused.ConnUse();
    ASSERT_FALSE(gauge.ok());
    EXPECT_THAT(gauge.error(), HasSubstr("certificate"));
}

}  // namespace
}  // namespace quillmoor::database
