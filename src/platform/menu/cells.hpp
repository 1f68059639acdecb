// Measuring painted text in terminal cells and rows: escape sequences take no room, wide
// characters take two cells, and a line longer than the terminal wraps onto further rows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillmoor::platform::menu {

/// The cells one character takes, as the shared width table has it (text::charCells): 2 for
/// wide and fullwidth characters and wide emoji, 0 for combining marks, zero-width characters
/// and controls, 1 for the rest.
int charCells(char32_t c);

/// The cells one line takes: escape sequences (CSI, OSC and two-byte ESC sequences) count
/// nothing; an invalid UTF-8 byte counts as one cell.
std::size_t lineCells(std::string_view line);

/// The terminal rows one line (no "\n" in it) fills at `width` columns: at least one, and a
/// wide character that does not fit at the end of a row moves whole onto the next, as
/// terminals draw it. A width below 1 counts every line as one row.
std::size_t lineRows(std::string_view line, int width);

/// The rows a text of lines separated by "\n" fills at `width` columns, each line counted by
/// lineRows.
std::size_t textRows(std::string_view text, int width);

/// The line cut to at most `cells` cells: the characters past the limit are dropped, every
/// escape sequence is kept (so a colour switched on is still switched off), control characters
/// are dropped (a cut line stays on its row), and a wide character never straddles the limit.
std::string cutToCells(std::string_view line, std::size_t cells);

}  // namespace quillmoor::platform::menu
