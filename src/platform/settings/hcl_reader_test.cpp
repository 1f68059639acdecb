// Tests of the HCL settings reader.
#include "platform/settings/reader_test_cases.hpp"

namespace quillmoor::platform::settings::testing {
namespace {

// Runs readHcl over small texts, each paired with the settings it should give, or with
// std::nullopt where the text should be refused. The accepted cases cover scalars turned into text
// and the forms that are stepped over; an attribute placed after a skipped form shows that reading
// resumes at the right spot. The refused ones pin the rule that one malformed statement fails the
// whole file.
TEST(HclReader, Table) {
    // The rows built with repeat show that skipNested counts depth instead of recursing, and that
    // unclosed braces end in failure once the text runs out. In the first row 0x1F is stored as 31
    // and 1e3 as 1000, while z is absent from the expected values because null sets nothing.
    expectCases(
        readHcl,
        {
            {"scalars as text",
             "hostsDirectory = \"/x\"\nn = 42\nneg = -3\nhex = 0x1F\nf = 1.5\ne = 1e3\nt = true\nno = "
             "false\nz = null\n",
             Values{{"hostsdirectory", "/x"},
                    {"n", "42"},
                    {"neg", "-3"},
                    {"hex", "31"},
                    {"f", "1.5"},
                    {"e", "1000"},
                    {"t", "true"},
                    {"no", "false"}}},
            {"mixed-case and quoted keys", "HostsDirectory = \"/a\"\n\"LogLevel\" = \"info\"\n",
             Values{{"hostsdirectory", "/a"}, {"loglevel", "info"}}},
            {"comments of three kinds", "# one\n// two\n/* three\n k = \"no\" */\nk = \"v\" # after\n",
             Values{{"k", "v"}}},
            {"blocks, lists and objects skipped",
             "block \"label\" {\n  hostsdirectory = \"/inner\"\n  s = \"}\"\n}\nlist = [1, \"]\", 2]\n"
             "obj = { a = { b = 1 } }\nk = \"v\"\n",
             Values{{"k", "v"}}},
            {"heredoc", "h = <<EOF\nline1\n  line2\nEOF\nk = 1\n",
             Values{{"h", "line1\n  line2\n"}, {"k", "1"}}},
            {"escapes", "s = \"a\\tb\\u00e9\\\"\\\\\"\n", Values{{"s", "a\tb\xC3\xA9\"\\"}}},
            {"interpolation kept as written", "s = \"${var.x}\"\n", Values{{"s", "${var.x}"}}},
            {"a million nested lists skipped",
             "deep = " + repeat("[", deep) + repeat("]", deep) + "\nk = \"v\"\n", Values{{"k", "v"}}},
            {"a million nested blocks skipped", repeat("a {\n", deep) + repeat("}\n", deep) + "k = \"v\"\n",
             Values{{"k", "v"}}},
            {"empty file", "", Values{}},
            {"a million unclosed braces", "a = " + repeat("{", deep), std::nullopt},
            {"missing value", "a =\n", std::nullopt},
            {"label without body", "a \"b\"\n", std::nullopt},
            {"unterminated string", "a = \"b\n", std::nullopt},
            {"unterminated comment", "k = 1\n/* open\n", std::nullopt},
            {"two attributes on a line", "a = 1 b = 2\n", std::nullopt},
            {"bare word value", "a = word\n", std::nullopt},
            {"not a number", "a = 1.2.3\n", std::nullopt},
            {"unknown escape", "a = \"\\q\"\n", std::nullopt},
        });
}

}  // namespace
}  // namespace quillmoor::platform::settings::testing
