// Tests of the properties settings reader.
#include "platform/settings/reader_test_cases.hpp"

namespace quillmoor::platform::settings::testing {
namespace {

// Feeds literal properties texts to readProperties through expectCases, which compares whole maps,
// so a missing or extra key fails just as a wrong value does.
TEST(PropertiesReader, Table) {
    expectCases(
        readProperties,
        {
            {"three separators, comments, blanks",
             "a=1\nb : 2\nc 3\n# comment\n! also a comment\n\n   d = spaced  \n",
             Values{{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "spaced  "}}},
            {"mixed-case key", "HostsDirectory=/x\n", Values{{"hostsdirectory", "/x"}}},
            {"quotes are part of the value", "k = \"v\"\n", Values{{"k", "\"v\""}}},
            {"continued line", "key = one \\\n      two\n", Values{{"key", "one two"}}},
            {"escaped backslash does not continue", "a = x\\\\\nb = y\n", Values{{"a", "x\\"}, {"b", "y"}}},
            {"escapes in key and value", "k\\:x\\ y = a\\tb\\u00e9\\uD83D\\uDE00\\q\n",
             Values{{"k:x y", "a\tb\xC3\xA9\xF0\x9F\x98\x80q"}}},
            {"lone surrogate escape", "k = \\uD83D!\n", Values{{"k", "\xEF\xBF\xBD!"}}},
            {"key without value", "lonely\n", Values{{"lonely", ""}}},
            {"CRLF line ends", "a=1\r\nb=2\r\n", Values{{"a", "1"}, {"b", "2"}}},
            {"no final line end", "a=1", Values{{"a", "1"}}},
            {"bad hex digit", "a = \\u12G4\n", std::nullopt},
            {"short unicode escape", "a = \\u12\n", std::nullopt},
        });
}

}  // namespace
}  // namespace quillmoor::platform::settings::testing
