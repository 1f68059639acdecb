// Tests of the dotenv settings reader.
#include "platform/settings/reader_test_cases.hpp"

namespace quillmoor::platform::settings::testing {
namespace {

// Runs readDotenv over short texts, each paired with the settings it should give, or with
// std::nullopt where the text should be refused. Expected names are in lower case whatever the
// input used, so the table pins that folding along with the quoting and comment rules.
TEST(DotenvReader, Table) {
    // The second entry after a quoted value over two lines shows that reading resumes on the right
    // line. In the unterminated case the quote swallows B=2 as well, so the whole text fails and
    // no setting is kept.
    expectCases(
        readDotenv,
        {
            {"names, export, comments, blanks",
             "HOSTSDIRECTORY=/x\nexport LOGLEVEL=info\n# comment\n\n  A = spaced value  # note\nEMPTY=\n",
             Values{{"hostsdirectory", "/x"}, {"loglevel", "info"}, {"a", "spaced value"}, {"empty", ""}}},
            {"mixed-case name", "HostsDirectory=/y\n", Values{{"hostsdirectory", "/y"}}},
            {"double quotes know escapes", "B=\"q \\\"x\\\" \\n # not a comment\"\n",
             Values{{"b", "q \"x\" \n # not a comment"}}},
            {"double quotes: dollar, backslash, tab, CR escaped; other backslashes kept",
             "D=\"\\$HOME \\\\ \\t\\r \\q\"\n", Values{{"d", "$HOME \\ \t\r \\q"}}},
            {"single quotes keep everything", "C='lit \\n $x \"'\n", Values{{"c", "lit \\n $x \""}}},
            {"quoted value over two lines", "M=\"one\ntwo\"\nN=1\n", Values{{"m", "one\ntwo"}, {"n", "1"}}},
            {"hash inside a word", "U=a#b\n", Values{{"u", "a#b"}}},
            {"comment after quotes", "Q=\"v\" # c\n", Values{{"q", "v"}}},
            {"CRLF line ends", "A=1\r\nB=2\r\n", Values{{"a", "1"}, {"b", "2"}}},
            {"name without value", "NOEQUALS\n", std::nullopt},
            {"no name", "=v\n", std::nullopt},
            {"unterminated quote", "A=\"open\nB=2\n", std::nullopt},
            {"text after closing quote", "A=\"x\" y\n", std::nullopt},
        });
}

}  // namespace
}  // namespace quillmoor::platform::settings::testing
