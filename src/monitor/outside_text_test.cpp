// Text of other sessions: its bytes read back from the server's hex form and decoded.
#include "monitor/outside_text.hpp"

#include <gtest/gtest.h>

namespace quillmoor::monitor {
namespace {

TEST(OutsideText, HexCellsGiveTheirBytes) {
    EXPECT_EQ(bytesOfHex("\\x"), "");
    EXPECT_EQ(bytesOfHex("\\x636166e9ff00"), std::string("caf\xe9\xff\x00", 6));
    EXPECT_EQ(bytesOfHex("\\x4A4b"), "JK");
    for (const char* notHex : {"", "x41", "\\x4", "\\x4g", "caf\xe9", "\\\\x41"})
        EXPECT_FALSE(bytesOfHex(notHex)) << notHex;
}

TEST(OutsideText, EachEncodingDecodesOrMakesVisible) {
    const struct {
        const char* bytes;
        int encodingId;
        const char* shown;
    } cases[] = {
        // UTF-8 and SQL_ASCII pass through; invalid bytes are made visible when drawn.
        {"caf\xc3\xa9", encoding::utf8, "caf\xc3\xa9"},
        {"caf\xe9 \xff", encoding::sqlAscii, "caf\xe9 \xff"},
        {"caf\xe9", encoding::unknown, "caf\xe9"},
        // Single-byte encodings become UTF-8.
        {"caf\xe9 \xff", encoding::latin1, "caf\xc3\xa9 \xc3\xbf"},
        {"\x80\x9f", encoding::latin1, "\xc2\x80\xc2\x9f"},
        {"\xa4 \xbd \xe9", encoding::latin9, "\xe2\x82\xac \xc5\x93 \xc3\xa9"},
        {"\x80 \x93\x94 \x81 \xe9", encoding::win1252,
         "\xe2\x82\xac \xe2\x80\x9c\xe2\x80\x9d \\x81 \xc3\xa9"},
        // Others keep their ASCII, and every other byte shows as itself, even when the bytes
        // would happen to read as UTF-8 (EUC_JP c3 a9 is not "é").
        {"select '\xa4\xb3\xa4\xf3'", 1, "select '\\xa4\\xb3\\xa4\\xf3'"},
        {"\xc3\xa9", 1, "\\xc3\\xa9"},
        {"plain", 35, "plain"},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeOutsideText(c.bytes, c.encodingId), c.shown) << c.bytes;
}

}  // namespace
}  // namespace quillmoor::monitor
