/*
 * Feeds tables of secrets and texts to maskSecret and maskValue and compares the complete result,
 * so a secret left visible and a mask in the wrong place both fail. Many cases come in pairs that
 * differ in one point, such as a secret standing alone in a quoted path and the same letters
 * inside a longer word. The maskValue table repeats the main rules for a bare value, which is
 * masked as if it were quoted.
 */
#include "database/masking.hpp"

#include <gtest/gtest.h>

namespace quillmoor::database {
namespace {

// The why text is printed when a case fails. In the maskValue table, text holds the bare value and
// not a message.
struct Case {
    const char* why;
    std::string secret;
    std::string text;
    std::string expected;
};

// Used as both input and expected text where nothing may be masked. It holds the words connection,
// on and password as well as two quoted values, so a short secret has many places where it could
// be masked by mistake.
const std::string wrongLogin =
    "connection to server on socket \"/tmp/s/.s.PGSQL.5432\" failed: FATAL:  password authentication "
    "failed for user \"qm_scram\"";

TEST(MaskSecret, MasksTheSecretWhereItStandsAsAValueAndNowhereElse) {
    // The secret on is a whole token in "on socket", yet it stays there because it is letters only
    // and stands outside quotes; as the quoted user name it is masked. The secret a occurs in
    // qm_scram, but with word bytes on both sides. In the connection string case x'y\z is written
    // as x\'y\\z, and the escaped form is what gets matched. An asterisk is no word byte, so the
    // letters beside it in a*b do not protect it.
    const Case cases[] = {
        {"empty secret", "", wrongLogin, wrongLogin},
        {"short secret inside words", "on", wrongLogin, wrongLogin},
        {"one letter", "a", wrongLogin, wrongLogin},
        {"a word of the message", "pass", wrongLogin, wrongLogin},
        {"the message's own word", "password", wrongLogin, wrongLogin},
        {"letters and blanks are wording", "on ", wrongLogin, wrongLogin},
        {"user named like the secret", "on",
         "connection to server on socket \"/tmp/s/.s.PGSQL.5432\" failed: FATAL:  password authentication "
         "failed for user \"on\"",
         "connection to server on socket \"/tmp/s/.s.PGSQL.5432\" failed: FATAL:  password authentication "
         "failed for user \"********\""},
        {"database named like the secret", "password", "FATAL:  database \"password\" does not exist",
         "FATAL:  database \"********\" does not exist"},
        {"every quoted occurrence", "a", "user \"a\", database \"a\"",
         "user \"********\", database \"********\""},
        {"quote inside the value, raw", "a\"b", "role \"a\"b\" does not exist",
         "role \"********\" does not exist"},
        {"quote inside the value, doubled", "a\"b", "role \"a\"\"b\" does not exist",
         "role \"********\" does not exist"},
        {"single quotes", "pass", "invalid value 'pass' for x", "invalid value '********' for x"},
        {"single quote doubled", "it's", "value 'it''s' here", "value '********' here"},
        {"connection string quoting", "x'y\\z", "password='x\\'y\\\\z' dbname='d'",
         "password='********' dbname='d'"},
        {"connection string echo, bare", "on", "missing \"=\" after \"password=on dbname\"",
         "missing \"=\" after \"password=******** dbname\""},
        {"token of a quoted path", "on", "socket \"/tmp/on/.s.PGSQL.5432\" failed",
         "socket \"/tmp/********/.s.PGSQL.5432\" failed"},
        {"quoted value merely holding the letters", "on", "socket \"/tmp/conf/.s.PGSQL.5432\" failed",
         "socket \"/tmp/conf/.s.PGSQL.5432\" failed"},
        {"not a word: masked anywhere as a token", "hunter2", "bad hunter2 and hunter2.example",
         "bad ******** and ********.example"},
        {"not a word, but inside a longer one", "hunter2", "host xhunter2y", "host xhunter2y"},
        {"digits are no wording", "5432", "server at \"h\", port 5432 failed",
         "server at \"h\", port ******** failed"},
        {"punctuation", "*", "a*b", "a********b"},
        {"adjacent occurrences become one mask", "x-", "value x-x- here", "value ******** here"},
        {"unpaired quote", "on", "say \"on", "say \"on"},
        {"non-ASCII letters join words", "pass", "\"päss\" and \"passé\"", "\"päss\" and \"passé\""},
    };
    for (const auto& c : cases) EXPECT_EQ(maskSecret(c.text, c.secret), c.expected) << c.why;
}

TEST(MaskValue, TreatsTheValueAsQuoted) {
    // In db-on.example the hyphen and the dot are no word bytes, so on is masked; in conn.example
    // a c stands before it, so it stays. The value "a starts with a quote of its own and becomes
    // ""a" once quoted, where the secret fills the space between the outer quotes.
    const Case cases[] = {
        {"equal", "on", "on", "********"},
        {"token", "on", "db-on.example", "db-********.example"},
        {"inside a word", "on", "conn.example", "conn.example"},
        {"quote at the edge", "\"a", "\"a", "********"},
        {"empty secret", "", "host", "host"},
    };
    for (const auto& c : cases) EXPECT_EQ(maskValue(c.text, c.secret), c.expected) << c.why;
}

}  // namespace
}  // namespace quillmoor::database
