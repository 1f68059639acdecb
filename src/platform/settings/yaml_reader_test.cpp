// Tests of the YAML settings reader.
#include "platform/settings/reader_test_cases.hpp"

namespace quillmoor::platform::settings::testing {
namespace {

// Builds nested mappings, each one blank deeper than the last: blockLevels(2) is "k:", " k:", "
// leaf: 1" on three lines. Twenty levels open 21 indentations, so the estimate before parsing
// peaks at 2 * 21 + 1 = 43, the 1 being the colon after leaf.
std::string blockLevels(size_t levels) {
    std::string out;
    for (size_t i = 0; i < levels; ++i) out += std::string(i, ' ') + "k:\n";
    return out + std::string(levels, ' ') + "leaf: 1\n";
}

// Only plain scalars are typed: 0o17 becomes 15 and +7 becomes 7, but the quoted "0x1F" and the
// !!str value 12e1 stay as written. A plain yes is not a boolean here and stays text. The url
// survives as one scalar because its colons are not followed by a blank. An alias such as *x reads
// as the value it points to.
TEST(YamlReader, Table) {
    // The hostile-depth cases each feed another part of the estimate: brackets on one line, "- "
    // indicators on one line, brackets left open from line to line, and indentation. The unclosed
    // ones show that the bracket count has to carry over between lines. The twenty-level document
    // must still pass, with k left out because its value is a mapping.
    expectCases(readYaml,
                {
                    {"plain scalars typed, quoted ones as written",
                     "hostsDirectory: /x\nn: 42\nplus: +7\nhex: 0x1F\noct: 0o17\nf: 1.50\ne: 1e3\nt: "
                     "True\nno: FALSE\n"
                     "yes: yes\nq: \"0x1F\"\ns: 'true'\ntagged: !!str 12e1\nurl: http://h:5/p\n",
                     Values{{"hostsdirectory", "/x"},
                            {"n", "42"},
                            {"plus", "7"},
                            {"hex", "31"},
                            {"oct", "15"},
                            {"f", "1.5"},
                            {"e", "1000"},
                            {"t", "true"},
                            {"no", "false"},
                            {"yes", "yes"},
                            {"q", "0x1F"},
                            {"s", "true"},
                            {"tagged", "12e1"},
                            {"url", "http://h:5/p"}}},
                    {"mixed-case keys, later wins", "HostsDirectory: /a\nhostsdirectory: /b\n",
                     Values{{"hostsdirectory", "/b"}}},
                    {"nulls, collections and anchors skipped",
                     "a:\n  b: c\nl: [1, 2]\nn: ~\ne:\nbase: &x v\nref: *x\nk: v\n",
                     Values{{"base", "v"}, {"ref", "v"}, {"k", "v"}}},
                    {"empty document", "", Values{}},
                    {"comments only", "# nothing\n", Values{}},
                    {"twenty block levels", blockLevels(20) + "top: 1\n", Values{{"top", "1"}}},
                    {"unclosed flow sequence", "a: [1, 2\n", std::nullopt},
                    {"bad indentation", "a: b\n  c: d\n", std::nullopt},
                    {"top-level sequence", "- a\n- b\n", std::nullopt},
                    {"top-level scalar", "hello\n", std::nullopt},
                    {"a million nested flow sequences", "a: " + repeat("[", deep) + repeat("]", deep) + "\n",
                     std::nullopt},
                    {"a million nested flow mappings",
                     "a: " + repeat("{b: ", deep) + "1" + repeat("}", deep) + "\n", std::nullopt},
                    {"a million compact sequences", "a:\n  " + repeat("- ", deep) + "x\n", std::nullopt},
                    {"a million unclosed brackets over many lines", repeat("a: [\n", deep), std::nullopt},
                    {"two hundred block levels", blockLevels(200), std::nullopt},
                });
}

}  // namespace
}  // namespace quillmoor::platform::settings::testing
