// Text written by other sessions, fetched as its bytes and decoded by the encoding it was written in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmoor::monitor {

/// The server's numbers for the encodings decoded here. They are stored in the catalogue
/// (pg_database.encoding), so they never change between versions.
namespace encoding {
constexpr int sqlAscii = 0;
constexpr int utf8 = 6;
constexpr int latin1 = 8;
constexpr int latin9 = 16;
constexpr int win1252 = 24;
constexpr int unknown = -1;
}  // namespace encoding

/// The SQL that fetches `expression` (of a text-like type) as its bytes: the server never
/// converts them, so text that is not valid in the client's encoding cannot fail the statement.
std::string asBytes(std::string_view expression);

/// The bytes of a bytea cell in the server's hex output ("\x" and pairs of hex digits), or
/// nothing when the cell is not in that form.
std::optional<std::string> bytesOfHex(std::string_view cell);

/// The bytes as UTF-8 (not yet made safe to show). UTF-8, SQL_ASCII and an unknown encoding give
/// the bytes as they are (SQL_ASCII databases mostly hold UTF-8; what is not valid is made
/// visible when shown); LATIN1, LATIN9 and WIN1252 are decoded; in any other encoding the
/// ASCII characters stay and every other byte is written as \x and two hex digits, so that a
/// byte sequence never shows as a character it does not stand for.
std::string decodeOutsideText(std::string_view bytes, int encodingId);

}  // namespace quillmoor::monitor
