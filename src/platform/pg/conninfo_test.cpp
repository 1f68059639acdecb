/*
 * Checks that quoted values survive the client's own parser and that bad settings are refused, all
 * without a server. Quoting is tested first against fixed expected strings, then by a round trip
 * in which parseConnInfo must give back the original value. The remaining tests feed malformed
 * strings and unknown keywords to the parser and to the settings check. Apart from the fixed
 * quoting table, the tests need the client library to load.
 */
#include "platform/pg/conninfo.hpp"

#include <gtest/gtest.h>

#include "platform/pg/connection.hpp"
#include "platform/pg/libpq.hpp"

namespace quillmoor::platform::pg {
namespace {

struct QuoteCase {
    std::string value;
    std::string quoted;
};

TEST(QuoteConnValue, EscapesQuotesAndBackslashesOnly) {
    // The value \' covers both escapes together: the backslash becomes two and the quote gains
    // one, giving four characters between the outer quotes.
    const QuoteCase cases[] = {
        {"", "''"},
        {"plain", "'plain'"},
        {"a b", "'a b'"},
        {"it's", "'it\\'s'"},
        {"back\\slash", "'back\\\\slash'"},
        {"\\'", "'\\\\\\''"},
        {"k=v", "'k=v'"},
        {"x' sslmode=require", "'x\\' sslmode=require'"},
        {"tab\tnew\nline", "'tab\tnew\nline'"},
        {"h\xc3\xa9", "'h\xc3\xa9'"},
    };
    for (const auto& c : cases) EXPECT_EQ(quoteConnValue(c.value), c.quoted) << c.value;
}

// Whatever the value holds, the client reads back exactly that value and no other keyword.
TEST(QuoteConnValue, ClientReadsTheValueBackUnchanged) {
    const std::string values[] = {
        "",           " ",   "a b",      "'", "\\", "\\\\'", "pw' host=evil", "x=y", "sslmode=require",
        "trailing\\", "' '", "h\xc3\xa9"};
    for (const auto& value : values) {
        // The second keyword shows where the value ends: a quote or trailing backslash left
        // unescaped would swallow sslmode or break the parse.
        auto parsed = parseConnInfo("password=" + quoteConnValue(value) + " sslmode=disable");
        ASSERT_TRUE(parsed.ok()) << value << ": " << parsed.error();
        // Exact equality also catches an injected keyword, such as a host taken from the password.
        // The order is the client's own.
        std::vector<std::pair<std::string, std::string>> expected = {{"password", value},
                                                                     {"sslmode", "disable"}};
        EXPECT_EQ(parsed.value(), expected) << value;
    }
}

TEST(ParseConnInfo, ReportsTheClientsErrors) {
    // The explicit length 10 keeps the NUL and what follows it; a plain literal would end at the
    // NUL and test an unclosed quote instead.
    const std::string bad[] = {"password='open", "nosuchkeyword=1", "host", std::string("host='a\0b'", 10)};
    for (const auto& text : bad) {
        auto parsed = parseConnInfo(text);
        EXPECT_FALSE(parsed.ok()) << text;
        EXPECT_FALSE(parsed.error().empty());
        EXPECT_NE(parsed.error().back(), '\n');
    }
}

// The check made by the client library this process loads.
sys::Result<void> validate(const ConnectSettings& settings) {
    // With one argument fewer than the library's own check, this overload supplies the loaded
    // table and passes a load failure on as the error.
    auto lib = libpq();
    if (!lib) return sys::Result<void>::failure(lib.error());
    return pg::validate(*lib.value(), settings);
}

TEST(ValidateSettings, ChecksTheStringAndTheExtraKeywords) {
    EXPECT_TRUE(
        validate({"host='/tmp' port=5432", {{"client_encoding", "UTF8"}, {"options", "-c a=b"}}}).ok());
    EXPECT_FALSE(validate({"host='/tmp", {}}).ok());
    auto unknown = validate({"host='/tmp'", {{"datestyle", "ISO"}}});
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error(), "invalid connection option \"datestyle\"");
    EXPECT_FALSE(validate({"host='/tmp'", {{"options", std::string("a\0b", 3)}}}).ok());
}

}  // namespace
}  // namespace quillmoor::platform::pg
