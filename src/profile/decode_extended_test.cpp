// Tests of the extended profile reader: the connection keys, their checks and the refusals.
#include <gtest/gtest.h>

#include <string>

#include "profile/profile.hpp"

namespace quillmoor::profile {
namespace {

using model::ConnectionOptions;
using model::HostDetails;

// Handed to the reader as the home directory, so the expected paths do not depend on the machine
// that runs the tests.
const std::string home = "/home/ann";

// Starts from the defaults, so comparing whole options also shows that reading a port changes
// nothing else.
ConnectionOptions withPort(int port) {
    ConnectionOptions o;
    o.Port = port;
    return o;
}

struct AcceptCase {
    const char* name;
    std::string file;
    ConnectionOptions expected;
};

TEST(DecodeExtendedProfile, ReadsTheConnectionKeys) {
    ConnectionOptions tls;
    tls.Port = 6543;
    tls.SslMode = "verify-full";
    // The file spells this "~/.postgresql/ca.crt"; the "~" gives way to home and the slash after
    // it is kept.
    tls.SslRootCert = "/home/ann/.postgresql/ca.crt";
    tls.SslCert = "/etc/client.crt";
    // Stays as written, because only a path that starts with "~/" is expanded.
    tls.SslKey = "~user/client.key";
    // The file gives this as the string "7", which is read the same way as a bare number.
    tls.ConnectTimeout = 7;
    ConnectionOptions disabled;
    disabled.SslMode = "disable";
    const std::vector<AcceptCase> cases{
        {"no connection keys: the defaults", R"({"hostname":"h"})", ConnectionOptions{}},
        {"port as a number", R"({"port":6543})", withPort(6543)},
        {"port as a decimal string", R"({"port":"6543"})", withPort(6543)},
        {"port bounds", R"({"port":1})", withPort(1)},
        {"port upper bound", R"({"port":"65535"})", withPort(65535)},
        {"keys in any case", R"({"PORT":6543})", withPort(6543)},
        {"null is the default", R"({"port":6543,"port":null})", ConnectionOptions{}},
        {"every key",
         R"({"port":6543,"sslmode":"verify-full","sslrootcert":"~/.postgresql/ca.crt","sslcert":"/etc/client.crt",)"
         R"("sslkey":"~user/client.key","connectTimeout":"7"})",
         tls},
        {"plain connections stay possible", R"({"sslmode":"disable"})", disabled},
        {"unknown keys still ignored", R"({"ssl":true,"pooler":{"a":1}})", ConnectionOptions{}},
    };
    for (const auto& c : cases) {
        const auto got = decodeExtendedProfile(c.file, home);
        ASSERT_TRUE(got.ok()) << c.name << ": " << got.error();
        // Options is set even when the file holds no connection key, so callers can tell an
        // extended read from a basic one.
        ASSERT_TRUE(got.value().Options.has_value()) << c.name;
        EXPECT_EQ(*got.value().Options, c.expected) << c.name;
    }
}

TEST(DecodeExtendedProfile, KeepsTheFourFieldsAsTheBasicReaderDoes) {
    const std::string file =
        R"({"secret":"","hostname":"db1","databaseName":"app","username":"ops","port":6543})";
    const auto got = decodeExtendedProfile(file, home);
    ASSERT_TRUE(got.ok()) << got.error();
    // The values go by position: secret, hostname, database name, user name.
    HostDetails expected{"", "db1", "app", "ops"};
    expected.Options = withPort(6543);
    EXPECT_EQ(got.value(), expected);
    // The same file read without the setting: the port is an ignored key, and no Options.
    EXPECT_EQ(decodeProfile(file), (HostDetails{"", "db1", "app", "ops"}));
}

struct RefuseCase {
    const char* name;
    std::string file;
    std::string error;
};

// A connection key with a bad value leaves its message in the reader's error, which becomes the
// result's error. When the JSON is broken or one of the four fields has the wrong kind, that text
// stays empty and "not a profile" is reported instead.
TEST(DecodeExtendedProfile, RefusesWrongValuesNamingTheKey) {
    // The message uses the reader's own spelling of the key, so a file that says "Port" still gets
    // "port".
    const std::string port = "port must be a whole number from 1 to 65535";
    // The reader takes the upper limit from maxConnectTimeout, so a change there must be followed
    // here and in the 3601 case.
    const std::string timeout = "connectTimeout must be a whole number from 1 to 3600";
    const std::string mode = "sslmode must be one of disable, allow, prefer, require, verify-ca, verify-full";
    // The port cases fail at different points: 65536 by its range, the long run of nines by the
    // limit of nine digits, before conversion could overflow, and -1, 5432.5 and 5e3 by a
    // character that is not a digit. The boolean and the object fail earlier, being neither string
    // nor number.
    const std::vector<RefuseCase> cases{
        {"port zero", R"({"port":0})", port},
        {"port too large", R"({"port":65536})", port},
        {"port far too large", R"({"port":"99999999999999999999"})", port},
        {"negative port", R"({"port":-1})", port},
        {"fractional port", R"({"port":5432.5})", port},
        {"port with an exponent", R"({"port":5e3})", port},
        {"port string with blanks", R"({"port":" 5432"})", port},
        {"port string with a sign", R"({"port":"+5432"})", port},
        {"empty port string", R"({"port":""})", port},
        {"port as a boolean", R"({"port":true})", port},
        {"port as an object", R"({"port":{"n":1}})", port},
        {"port in another case", R"({"Port":"x"})", port},
        {"unknown sslmode", R"({"sslmode":"on"})", mode},
        {"sslmode in capitals", R"({"sslmode":"REQUIRE"})", mode},
        {"sslmode as a number", R"({"sslmode":1})", mode},
        {"path as a number", R"({"sslrootcert":5})", "sslrootcert must be a file path (a string)"},
        {"path with a NUL", R"({"sslkey":"/a\u0000b"})", "sslkey must be a file path (a string)"},
        {"path as an array", R"({"sslcert":["/a"]})", "sslcert must be a file path (a string)"},
        {"time-out zero", R"({"connectTimeout":0})", timeout},
        {"time-out too long", R"({"connectTimeout":"3601"})", timeout},
        {"not a profile", R"([1])", "not a profile"},
        {"broken after a good port", R"({"port":6543,)", "not a profile"},
        {"the basic reader's refusals stay", R"({"hostname":5})", "not a profile"},
    };
    for (const auto& c : cases) {
        const auto got = decodeExtendedProfile(c.file, home);
        // Stops the test here, since error() is only meant to be compared for a refused file.
        ASSERT_FALSE(got.ok()) << c.name;
        EXPECT_EQ(got.error(), c.error) << c.name;
    }
}

}  // namespace
}  // namespace quillmoor::profile
