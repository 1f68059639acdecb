// Tests of the profile reader: accepted layouts, rejected ones, string decoding and hostile sizes.
#include <gtest/gtest.h>

#include <optional>

#include "profile/profile.hpp"

namespace quillmoor::profile {
namespace {

using model::HostDetails;

// The UTF-8 form of U+FFFD, expected once for each invalid byte and for each surrogate half left
// without its partner.
const std::string fffd = "\xef\xbf\xbd";

struct ReadCase {
    const char* name;
    std::string file;
    std::optional<HostDetails> expected;  // nullopt: the read fails
};

// Runs a table of files through decodeProfile and names the failing case. A failed ASSERT_EQ
// leaves only this helper: the remaining cases of the table are skipped, while the calling test
// goes on.
void checkCases(const std::vector<ReadCase>& cases) {
    for (const auto& c : cases) {
        const auto got = decodeProfile(c.file);
        // After this check both sides hold a value or both are empty, so testing got alone is
        // enough before dereferencing the two.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name << "\n" << c.file;
        if (got) {
            EXPECT_EQ(*got, *c.expected) << c.name;
        }
    }
}

// The braces fill HostDetails by position: secret, hostname, database name, user name. The other
// three stay empty, so a value that lands on the wrong field fails the comparison.
HostDetails hostOnly(std::string hostname) { return {"", std::move(hostname), "", ""}; }
HostDetails secretOnly(std::string secret) { return {std::move(secret), "", "", ""}; }

TEST(DecodeProfile, ObjectsAndKeys) {
    checkCases({
        {"written layout",
         "{\n \"secret\": \"pw\",\n \"hostname\": \"alpha\",\n \"databaseName\": \"sales\",\n \"username\": "
         "\"ops\"\n}",
         HostDetails{"pw", "alpha", "sales", "ops"}},
        {"keys in any case", R"({"HOSTNAME":"h","Username":"u","DatabaseName":"d","SECRET":"s"})",
         HostDetails{"s", "h", "d", "u"}},
        {"mixed case", R"({"hOsTnAmE":"h","DATABASENAME":"d"})", HostDetails{"", "h", "d", ""}},
        {"long s is an s",
         "{\"\xc5\xbf"
         "ecret\":\"s\"}",
         secretOnly("s")},
        {"key spelled with escapes", R"({"host\u006eame":"h","\u0053ECRET":"s"})",
         HostDetails{"s", "h", "", ""}},
        {"near misses are other keys", R"({"host_name":"x","hostnames":"x","hostnam":"x"," hostname":"x"})",
         HostDetails{}},
        {"extra keys of every kind ignored",
         R"({"port":5432,"ssl":true,"x":false,"n":null,"o":{"a":[1,{"b":"c"}]},"a":[],"hostname":"h","e":{}})",
         hostOnly("h")},
        {"missing secret", R"({"hostname":"h","databaseName":"d","username":"u"})",
         HostDetails{"", "h", "d", "u"}},
        {"empty object", "{}", HostDetails{}},
        {"null value leaves the field empty", R"({"hostname":null,"secret":"s"})", secretOnly("s")},
        {"last key wins", R"({"hostname":"a","hostname":"b"})", hostOnly("b")},
        {"last wins across spellings", R"({"hostname":"a","HostName":"b"})", hostOnly("b")},
        {"exact spelling earlier loses", R"({"HostName":"a","hostname":"b"})", hostOnly("b")},
        {"a later null empties the field", R"({"hostname":"a","HOSTNAME":null})", HostDetails{}},
        {"values not trimmed", R"({"hostname":"  h  ","secret":""})", hostOnly("  h  ")},
        {"whitespace everywhere", "\r\n\t { \"hostname\" \t:\n\"h\" ,\r\"username\" : \"u\" } \n",
         HostDetails{"", "h", "", "u"}},
        {"trailing line feed", "{\"hostname\":\"h\"}\n", hostOnly("h")},
        {"null", "null", HostDetails{}},
        {"null with whitespace", " \n null \r\n", HostDetails{}},
    });
}

// One fault refuses the whole file, and fields read before it are dropped: in the trailing comma
// case the hostname was already stored, yet the result is nullopt.
TEST(DecodeProfile, RejectedFiles) {
    // The refusals come from different stages. An empty file, a byte-order mark or an array fails
    // at the start, being neither "{" nor null. A number under hostname ends the read at once, so
    // the good value after it is not reached. "{}{}" reads one full object and then fails because
    // text is left over.
    checkCases({
        {"empty file", "", std::nullopt},
        {"whitespace only", " \n\t\r", std::nullopt},
        {"array", R"([{"hostname":"h"}])", std::nullopt},
        {"string", R"("h")", std::nullopt},
        {"number", "5", std::nullopt},
        {"true", "true", std::nullopt},
        {"false", "false", std::nullopt},
        {"hostname a number", R"({"hostname":5})", std::nullopt},
        {"secret true", R"({"secret":true})", std::nullopt},
        {"username an object", R"({"username":{}})", std::nullopt},
        {"databaseName an array", R"({"databaseName":["d"]})", std::nullopt},
        {"bad value even when overwritten later", R"({"hostname":5,"hostname":"h"})", std::nullopt},
        {"two objects", "{}{}", std::nullopt},
        {"two objects on two lines", "{\"hostname\":\"a\"}\n{\"hostname\":\"b\"}", std::nullopt},
        {"junk after the value", "{} x", std::nullopt},
        {"junk after null", "nullx", std::nullopt},
        {"byte-order mark", "\xef\xbb\xbf{}", std::nullopt},
        {"form feed is no whitespace", "\f{}", std::nullopt},
        {"vertical tab is no whitespace", "{}\v", std::nullopt},
        {"no-break space is no whitespace", "\xc2\xa0{}", std::nullopt},
        {"truncated object", R"({"hostname":"h")", std::nullopt},
        {"truncated string", R"({"hostname":"h)", std::nullopt},
        {"truncated after colon", R"({"hostname":)", std::nullopt},
        {"lone brace", "{", std::nullopt},
        {"truncated null", "nul", std::nullopt},
        {"capitalised null", "Null", std::nullopt},
        {"trailing comma", R"({"hostname":"h",})", std::nullopt},
        {"leading comma", R"({,"hostname":"h"})", std::nullopt},
        {"missing colon", R"({"hostname" "h"})", std::nullopt},
        {"missing comma", R"({"hostname":"h" "username":"u"})", std::nullopt},
        {"unquoted key", R"({hostname:"h"})", std::nullopt},
        {"single quotes", "{'hostname':'h'}", std::nullopt},
        {"comment", "{/* c */}", std::nullopt},
        {"number key", R"({1:"h"})", std::nullopt},
        {"raw line feed inside a string", "{\"hostname\":\"a\nb\"}", std::nullopt},
        {"raw tab inside a string", "{\"hostname\":\"a\tb\"}", std::nullopt},
        {"unknown escape", R"({"hostname":"\x41"})", std::nullopt},
        {"short unicode escape", R"({"hostname":"\u12"})", std::nullopt},
        {"non-hex unicode escape", R"({"hostname":"\u12g4"})", std::nullopt},
        {"backslash at the end", "{\"hostname\":\"\\", std::nullopt},
        {"invalid UTF-8 outside strings", "{\xff}", std::nullopt},
        {"mismatched brackets in an extra key", R"({"x":[1}]})", std::nullopt},
        {"object member without value", R"({"x":{"a"}})", std::nullopt},
        {"array with trailing comma", R"({"x":[1,]})", std::nullopt},
        {"array with leading comma", R"({"x":[,1]})", std::nullopt},
        {"unclosed extra array", R"({"x":[[1])", std::nullopt},
        {"bad literal in an extra key", R"({"x":tru})", std::nullopt},
        {"bad string in an extra key", "{\"x\":\"\\q\"}", std::nullopt},
    });
}

// The basic reader does not know "port", so it skips the value, but a skipped value must still be
// well-formed JSON.
TEST(DecodeProfile, NumbersInExtraKeysMustBeWellFormed) {
    struct NumberCase {
        const char* text;
        bool ok;
    };
    // The accepted forms have no leading zero before another digit, no plus sign in front, a digit
    // on both sides of a dot, and at least one digit in an exponent.
    const NumberCase cases[] = {
        {"0", true},     {"-0", true},    {"7", true},     {"1234567890", true}, {"1.5", true},
        {"-0.25", true}, {"1e10", true},  {"1E+2", true},  {"2e-3", true},       {"1.5e-07", true},
        {"01", false},   {"1.", false},   {".5", false},   {"+1", false},        {"-", false},
        {"1e", false},   {"1e+", false},  {"0x10", false}, {"NaN", false},       {"Infinity", false},
        {"-.5", false},  {"1.e3", false}, {"1..2", false}, {"--1", false},
    };
    for (const auto& c : cases) {
        // Each number is tried right before "}" and right before ",", so its end is checked in an
        // object and inside a nested array.
        for (const std::string& file :
             {"{\"port\":" + std::string(c.text) + "}", "{\"port\":[" + std::string(c.text) + ",0]}"}) {
            // Nothing from an unknown key is stored, so success or failure is all there is to
            // compare.
            EXPECT_EQ(decodeProfile(file).has_value(), c.ok) << file;
        }
    }
}

TEST(DecodeProfile, StringEscapesAndUnicode) {
    // Raw invalid bytes are replaced one by one: F0 9F 98 before the closing quote gives three
    // U+FFFD. The NUL case passes a length of 3, as a plain literal would end at the NUL. Some
    // literals are split before "b" because it is a hex digit and would be taken into the \x
    // escape.
    checkCases({
        {"short escapes", R"({"secret":"\"\\\/\b\f\n\r\t"})", secretOnly("\"\\/\b\f\n\r\t")},
        {"unicode escapes", R"({"secret":"\u0041\u00e9\u00E9\u20ac"})",
         secretOnly("A\xc3\xa9\xc3\xa9\xe2\x82\xac")},
        {"escaped NUL", R"({"secret":"a\u0000b"})", secretOnly(std::string("a\0b", 3))},
        {"escaped separators", R"({"secret":"\u2028\u2029"})", secretOnly("\xe2\x80\xa8\xe2\x80\xa9")},
        {"surrogate pair", R"({"secret":"\ud83d\ude00"})", secretOnly("\xf0\x9f\x98\x80")},
        {"surrogate pair upper case", R"({"secret":"\uD83D\uDE00"})", secretOnly("\xf0\x9f\x98\x80")},
        {"highest pair", R"({"secret":"\udbff\udfff"})", secretOnly("\xf4\x8f\xbf\xbf")},
        {"lone high half", R"({"secret":"\ud83dx"})", secretOnly(fffd + "x")},
        {"lone high half at the end", R"({"secret":"\ud83d"})", secretOnly(fffd)},
        {"lone low half", R"({"secret":"\ude00"})", secretOnly(fffd)},
        {"two high halves then a low", R"({"secret":"\ud83d\ud83d\ude00"})",
         secretOnly(fffd + "\xf0\x9f\x98\x80")},
        {"high half before another escape", R"({"secret":"\ud83d\n"})", secretOnly(fffd + "\n")},
        {"high half before a plain character", R"({"secret":"\ud83d\u0041"})", secretOnly(fffd + "A")},
        {"low then high", R"({"secret":"\ude00\ud83d"})", secretOnly(fffd + fffd)},
        {"high half before a broken escape", R"({"secret":"\ud83d\uzzzz"})", std::nullopt},
        {"raw characters kept", "{\"secret\":\"caf\xc3\xa9 \xf0\x9f\x98\x80 /\x7f\"}",
         secretOnly("caf\xc3\xa9 \xf0\x9f\x98\x80 /\x7f")},
        {"stray byte",
         "{\"secret\":\"a\xff"
         "b\"}",
         secretOnly("a" + fffd + "b")},
        {"cut-off sequence, one per byte",
         "{\"secret\":\"a\xe2\x82"
         "b\"}",
         secretOnly("a" + fffd + fffd + "b")},
        {"cut-off by the closing quote", "{\"secret\":\"\xf0\x9f\x98\"}", secretOnly(fffd + fffd + fffd)},
        {"overlong form", "{\"secret\":\"\xc0\xaf\"}", secretOnly(fffd + fffd)},
        {"encoded surrogate", "{\"secret\":\"\xed\xa0\x80\"}", secretOnly(fffd + fffd + fffd)},
        {"invalid UTF-8 in a key", "{\"host\xffname\":\"h\"}", HostDetails{}},
        {"invalid UTF-8 in an extra value", "{\"x\":\"\xff\",\"hostname\":\"h\"}", hostOnly("h")},
    });
}

// The depth of a skipped value is set by the file, so a reader that made one call per level could
// run out of stack here.
TEST(DecodeProfile, DeepNestingInAnExtraKeyIsReadWithoutRecursion) {
    constexpr std::size_t depth = 1'000'000;
    const std::string arrays = std::string(depth, '[') + std::string(depth, ']');
    std::string objects;
    // Each level opens with 5 bytes, so a million levels give 5,000,000 bytes before the null and
    // its closing braces.
    for (std::size_t i = 0; i < depth; ++i) objects += "{\"a\":";
    objects += "null" + std::string(depth, '}');

    // Finding hostname after the deep value shows that skipping stopped at the matching bracket.
    // In the open case "}" meets a "[" that was not closed. The array at the top is refused at its
    // first bracket, before any nesting is read.
    checkCases({
        {"deep arrays", "{\"x\":" + arrays + ",\"hostname\":\"h\"}", hostOnly("h")},
        {"deep objects", "{\"x\":" + objects + ",\"hostname\":\"h\"}", hostOnly("h")},
        {"deep arrays left open", "{\"x\":" + std::string(depth, '[') + "}", std::nullopt},
        {"deep arrays at the top", arrays, std::nullopt},
    });
}

TEST(DecodeProfile, HugeFilesAreReadWhole) {
    // A quarter of a gigabyte in a value nobody reads, then the same file cut short.
    const std::string file = "{\"padding\":\"" + std::string(256u << 20, 'a') + "\",\"hostname\":\"h\"}";
    // hostname comes after the padding, so it is found only if all 268,435,456 bytes of that
    // string are stepped over.
    const auto skipped = decodeProfile(file);
    ASSERT_TRUE(skipped.has_value());
    EXPECT_EQ(*skipped, hostOnly("h"));
    // Half the file ends inside the padding string, which is then never closed. The view cuts the
    // text without copying it.
    EXPECT_FALSE(decodeProfile(std::string_view(file).substr(0, file.size() / 2)).has_value());

    // This time the long value, 16 MiB, belongs to a known field and must be stored in full.
    const std::string secret(16u << 20, 'x');
    // The joined text is a temporary that is gone after this statement; kept stays usable because
    // its fields are strings of their own.
    const auto kept = decodeProfile("{\"secret\":\"" + secret + "\"}");
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->Secret, secret);
}

}  // namespace
}  // namespace quillmoor::profile
