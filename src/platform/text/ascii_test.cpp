/*
 * Checks ASCII case mapping and hex digit lookup from tables, where each row is put through both
 * functions of a pair, so that asciiLower and asciiUpper, or hexDigitValue and isHexDigit, are
 * judged on the same input.
 */
#include "platform/text/ascii.hpp"

#include <gtest/gtest.h>

namespace quillmoor::platform::text {
namespace {

struct CaseMapping {
    std::string in;
    std::string lower;
    std::string upper;
};

TEST(AsciiCase, MapsOnlyAsciiLetters) {
    // The row with a NUL gives its length, since a std::string built from the bare literal would
    // end at the NUL and leave the m untested.
    const CaseMapping cases[] = {
        {"", "", ""},
        {"Log_Level-2", "log_level-2", "LOG_LEVEL-2"},
        {"azAZ", "azaz", "AZAZ"},
        {"@[`{", "@[`{", "@[`{"},                                         // the neighbours of A-Z and a-z
        {"\xc3\x89t\xc3\xa9", "\xc3\x89t\xc3\xa9", "\xc3\x89T\xc3\xa9"},  // É and é stay as they are
        {"A\xffZ", "a\xffz", "A\xffZ"},                                   // invalid bytes pass through
        {std::string("N\0m", 3), std::string("n\0m", 3), std::string("N\0M", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(asciiLower(c.in), c.lower) << c.in;
        EXPECT_EQ(asciiUpper(c.in), c.upper) << c.in;
    }
}

TEST(HexDigitValue, DigitsOfEitherCaseAndNothingElse) {
    // Most rejected characters sit right beside an accepted range: / and : around 0-9, @ and G
    // around A-F, ` and g around a-f.
    const std::pair<char, int> cases[] = {
        {'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15}, {'/', -1},
        {':', -1}, {'g', -1}, {'G', -1}, {'@', -1}, {'`', -1}, {' ', -1}, {'\xff', -1},
    };
    for (const auto& [c, value] : cases) {
        EXPECT_EQ(hexDigitValue(c), value) << c;
        EXPECT_EQ(isHexDigit(c), value >= 0) << c;
    }
}

}  // namespace
}  // namespace quillmoor::platform::text
