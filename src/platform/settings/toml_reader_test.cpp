// Tests of the TOML settings reader.
#include "platform/settings/reader_test_cases.hpp"

namespace quillmoor::platform::settings::testing {
namespace {

TEST(TomlReader, Table) {
    // An std::nullopt result stands for a failed read. The deep cases are stopped in two places:
    // dotted names by the dot count before parsing, nested brackets by the parser's own cap, since
    // they contain no dots. Quoted parts do not reset that count, so "a"."a". adds up just as a.a.
    // does.
    expectCases(
        readToml,
        {
            {"scalars as text",
             "hostsDirectory = \"/x\"\nn = 42\nhex = 0x1F\nf = 1.5\ne = 1e3\nt = true\nno = false\n"
             "lit = 'C:\\dir'\nd = 1979-05-27\n",
             Values{{"hostsdirectory", "/x"},
                    {"n", "42"},
                    {"hex", "31"},
                    {"f", "1.5"},
                    {"e", "1000"},
                    {"t", "true"},
                    {"no", "false"},
                    {"lit", "C:\\dir"},
                    {"d", "1979-05-27"}}},
            {"mixed-case key", "HostsDirectory = \"/a\"\n", Values{{"hostsdirectory", "/a"}}},
            {"quoted key", "\"log.level\" = \"info\"\n", Values{{"log.level", "info"}}},
            {"tables and arrays are not top-level settings",
             "k = \"v\"\nlist = [1, 2]\ninline = { a = 1 }\nx.y = 2\n[section]\nhostsdirectory = "
             "\"/inner\"\n",
             Values{{"k", "v"}}},
            {"dots inside strings do not count as nesting",
             "a = \"" + repeat(".", 1000) + "\"\nb = '''\n" + repeat("x.", 1000) + "\n'''\n",
             Values{{"a", repeat(".", 1000)}, {"b", repeat("x.", 1000) + "\n"}}},
            {"comment", "# " + repeat("a.", 1000) + "\nk = 1\n", Values{{"k", "1"}}},
            {"empty document", "", Values{}},
            {"missing value", "a = \n", std::nullopt},
            {"missing key", "= 1\n", std::nullopt},
            {"duplicate key", "a = 1\na = 2\n", std::nullopt},
            {"unclosed string", "a = \"b\n", std::nullopt},
            {"a million nested arrays", "a = " + repeat("[", deep) + repeat("]", deep) + "\n", std::nullopt},
            {"a million nested inline tables",
             "a = " + repeat("{b = ", deep) + "1" + repeat("}", deep) + "\n", std::nullopt},
            {"a million-part dotted key", repeat("a.", deep) + "a = 1\n", std::nullopt},
            {"a million-part table name", "[" + repeat("a.", deep) + "a]\nk = 1\n", std::nullopt},
            {"a million-part quoted dotted key", repeat("\"a\".", deep) + "a = 1\n", std::nullopt},
            {"a million-part key inside an inline table", "t = {" + repeat("a.", deep) + "a = 1}\n",
             std::nullopt},
        });
}

}  // namespace
}  // namespace quillmoor::platform::settings::testing
