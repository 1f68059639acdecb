// Tests of the profile file layout and its string escapes.
#include <gtest/gtest.h>

#include "profile/profile.hpp"

namespace quillmoor::profile {
namespace {

using model::HostDetails;

/// The six-line file written out by hand from the four values as they appear between quotes.
std::string expectedFile(const std::string& secret, const std::string& hostname, const std::string& database,
                         const std::string& user) {
    // The values go in as given, so callers must pass them already escaped.
    return "{\n \"secret\": \"" + secret + "\",\n \"hostname\": \"" + hostname + "\",\n \"databaseName\": \"" +
           database + "\",\n \"username\": \"" + user + "\"\n}";
}

TEST(EncodeProfile, SixLinesWithoutFinalLineFeed) {
    const std::string file = encodeProfile({"s3cr3t", "alpha", "sales", "ops"});
    EXPECT_EQ(file,
              "{\n"
              " \"secret\": \"s3cr3t\",\n"
              " \"hostname\": \"alpha\",\n"
              " \"databaseName\": \"sales\",\n"
              " \"username\": \"ops\"\n"
              "}");
    // 85 is the 72 fixed bytes plus 13 for alpha, sales and ops; the 6 is the length of the
    // secret.
    EXPECT_EQ(file.size(), 85u + 6u);
}

TEST(EncodeProfile, EmptyValuesLeaveTheFixedSeventyTwoBytes) {
    // The 72 bytes are 2 for the opening line, then 15, 17, 21 and 16 for the member lines with
    // empty values, and 1 for the closing brace.
    EXPECT_EQ(encodeProfile({}).size(), 72u);
}

struct EscapeCase {
    const char* name;
    // A std::string rather than a C string, so that the NUL case can carry its byte with an
    // explicit length of 1.
    std::string value;
    std::string written;  // between the quotes
};

TEST(EncodeProfile, EscapesEveryValue) {
    const EscapeCase cases[] = {
        {"plain", "alpha", "alpha"},
        {"less than", "a<b", "a\\u003cb"},
        {"greater than, ampersand", ">&", "\\u003e\\u0026"},
        {"double quote", "a\"b", "a\\\"b"},
        {"backslash", "a\\b", "a\\\\b"},
        {"line feed, carriage return, tab", "\n\r\t", "\\n\\r\\t"},
        {"NUL", std::string("\0", 1), "\\u0000"},
        {"other controls", "\x01\x08\x0b\x0c\x1b\x1f", "\\u0001\\u0008\\u000b\\u000c\\u001b\\u001f"},
        {"slash and DEL copied", "/\x7f", "/\x7f"},
        {"e acute as two bytes", "caf\xc3\xa9", "caf\xc3\xa9"},
        {"three- and four-byte characters", "\xe2\x82\xac\xf0\x9f\x98\x80", "\xe2\x82\xac\xf0\x9f\x98\x80"},
        {"line and paragraph separators", "\xe2\x80\xa8|\xe2\x80\xa9", "\\u2028|\\u2029"},
        {"stray byte", "a\xff" "b", "a\\ufffdb"},
        {"continuation byte alone", "\x80", "\\ufffd"},
        {"cut-off sequence, one per byte", "\xe2\x82", "\\ufffd\\ufffd"},
        {"overlong form", "\xc0\xaf", "\\ufffd\\ufffd"},
        {"encoded surrogate", "\xed\xa0\x80", "\\ufffd\\ufffd\\ufffd"},
        {"above U+10FFFF", "\xf4\x90\x80\x80", "\\ufffd\\ufffd\\ufffd\\ufffd"},
    };
    for (const auto& c : cases) {
        // Each field in turn, so no line of the layout is left untested.
        EXPECT_EQ(encodeProfile({c.value, "", "", ""}), expectedFile(c.written, "", "", "")) << c.name;
        EXPECT_EQ(encodeProfile({"", c.value, "", ""}), expectedFile("", c.written, "", "")) << c.name;
        EXPECT_EQ(encodeProfile({"", "", c.value, ""}), expectedFile("", "", c.written, "")) << c.name;
        EXPECT_EQ(encodeProfile({"", "", "", c.value}), expectedFile("", "", "", c.written)) << c.name;
    }
}

TEST(EncodeProfile, InvalidBytesReadBackAsReplacementCharacters) {
    const auto read = decodeProfile(encodeProfile({"a\xff\xe2\x82z", "h", "d", "u"}));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->Secret, "a\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdz");
}

TEST(EncodeProfile, ExtendedWritesOnlyTheKeysThatDifferFromTheDefaults) {
    HostDetails details{"", "db1", "app", "ops"};
    // Options is now present but holds only defaults, so changedOptions returns nothing and the
    // username line stays the last one, without a comma.
    details.Options = model::ConnectionOptions{};
    // All defaults: the same bytes as a profile of the four fields.
    EXPECT_EQ(encodeProfile(details), expectedFile("", "db1", "app", "ops"));

    details.Options->Port = 6543;
    details.Options->SslMode = "verify-full";
    EXPECT_EQ(encodeProfile(details),
              "{\n"
              " \"secret\": \"\",\n"
              " \"hostname\": \"db1\",\n"
              " \"databaseName\": \"app\",\n"
              " \"username\": \"ops\",\n"
              " \"port\": 6543,\n"
              " \"sslmode\": \"verify-full\"\n"
              "}");

    // Starting again from defaults drops the port and TLS mode set above, so neither may appear
    // between the two lines searched for below.
    details.Options = model::ConnectionOptions{};
    details.Options->SslRootCert = "/ca \"x\".crt";
    details.Options->ConnectTimeout = 9;
    const std::string file = encodeProfile(details);
    // The searched text runs up to the closing brace, which also proves that the last option has
    // no comma.
    EXPECT_NE(file.find(" \"sslrootcert\": \"/ca \\\"x\\\".crt\",\n \"connectTimeout\": 9\n}"),
              std::string::npos)
        << file;
    // The home directory plays no part in this result, since the certificate path does not begin
    // with "~/".
    const auto back = decodeExtendedProfile(file, "/home/h");
    ASSERT_TRUE(back.ok()) << back.error();
    // Compares the whole struct, so the quotes in the path and the time-out must both survive the
    // round trip.
    EXPECT_EQ(back.value(), details);
}

}  // namespace
}  // namespace quillmoor::profile
