// Tests of the INI settings reader.
#include "platform/settings/reader_test_cases.hpp"

namespace quillmoor::platform::settings::testing {
namespace {

// Runs readIni over short texts, each paired with the settings it should give, or with
// std::nullopt for a refusal. Keys outside a section are expected under default, the lower-case
// form of the name onEntry supplies.
TEST(IniReader, Table) {
    // The two long lines sit on either side of the limit in hasOverlongLine: with INI_MAX_LINE at
    // 200 it allows 198 characters, which is k= and 196 more, while the other line has 272.
    expectCases(readIni, {
                             {"every key qualified by its section",
                              "hostsDirectory = /x\n[Paths]\nHostsDirectory = /y\nlevel: info\n",
                              Values{{"default.hostsdirectory", "/x"},
                                     {"paths.hostsdirectory", "/y"},
                                     {"paths.level", "info"}}},
                             {"comments", "; one\n# two\n[s]\nk = v ; inline\n", Values{{"s.k", "v"}}},
                             {"numbers and booleans as text", "[s]\nn = 42\nb = true\n",
                              Values{{"s.n", "42"}, {"s.b", "true"}}},
                             {"longest line the parser takes whole", "k=" + std::string(196, 'v') + "\n",
                              Values{{"default.k", std::string(196, 'v')}}},
                             {"empty file", "", Values{}},
                             {"line without a separator", "[s]\njust words\n", std::nullopt},
                             {"unclosed section heading", "[s\nk = v\n", std::nullopt},
                             {"overlong line whose tail would read as an entry",
                              "a=" + std::string(250, 'x') + "hostsdirectory=/evil\n", std::nullopt},
                         });
}

}  // namespace
}  // namespace quillmoor::platform::settings::testing
