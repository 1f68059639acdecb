// Reading cells: bytes in the server's hex form, and the first failure kept for the report.
#include "monitor/row_reader.hpp"

#include <gtest/gtest.h>

namespace quillmoor::monitor {
namespace {

namespace pg = platform::pg;

TEST(RowReader, BytesInHexComeBackAsTheyWereStored) {
    struct Case {
        pg::Cell cell;
        std::string bytes;
        bool ok;
    };
    const Case cases[] = {
        {"\\x", "", true},
        {"\\x48692e", "Hi.", true},
        {"\\xff00C3A9", std::string("\xff\x00\xc3\xa9", 4), true},
        {std::nullopt, "", true},
        {"\\x4", "", false},
        {"4869", "", false},
        {"\\xzz", "", false},
    };
    for (const auto& c : cases) {
        const auto result = pg::makeResult({{"b", 17}}, {{c.cell}});
        RowReader in(result, 0);
        EXPECT_EQ(in.bytes(0), c.bytes) << c.cell.value_or("NULL");
        EXPECT_EQ(!in.error().has_value(), c.ok) << c.cell.value_or("NULL");
    }
}

}  // namespace
}  // namespace quillmoor::monitor
