// Making outside text safe to show on a terminal, and measuring, cutting and padding it in cells.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::platform::text {

/// How a one-line display shows line feeds, carriage returns and tabs.
enum class LineBreaks {
    Blank,   ///< every run of blanks holding one of them becomes one blank
    Escape,  ///< shown as \n, \r and \t
};

/// The text with everything that could act on a terminal made visible as plain text: ESC as
/// \x1b, BEL as \x07, other C0 controls, DEL and C1 controls (U+0080 to U+009F) as \x and two
/// lower-case hex digits of the code point, each invalid UTF-8 byte as \x and its two hex
/// digits, the line and paragraph separators, the bidirectional controls, the zero-width joiner
/// and the text and emoji presentation selectors (U+FE0E, U+FE0F) as \u and four hex digits
/// (so the cells the text measures are the cells a terminal draws); line feeds, carriage returns and tabs as
/// `breaks` says. Everything else, backslashes included, stays as it is, so applying it twice changes nothing
/// more.
std::string displaySafe(std::string_view s, LineBreaks breaks = LineBreaks::Blank);

/// The cells one character takes on a terminal: 2 for East Asian wide and fullwidth characters,
/// 0 for combining marks, format characters and other zero-width ones (and for controls, which
/// displaySafe never lets through), 1 for the rest.
int charCells(char32_t c);

/// The cells UTF-8 text takes; an invalid byte counts as one cell.
int textCells(std::string_view utf8);

/// How text sits in a field wider than itself.
enum class Align { Left, Right, Centre };

/// The longest prefix of `utf8` that fits in `cells` cells; when something is cut off, the prefix
/// is shortened so that `ellipsis` fits after it. Combining marks stay with their character. A
/// wide character never straddles the limit; the result may be one cell short then.
std::string fitCells(std::string_view utf8, int cells, std::string_view ellipsis = "…");

/// fitCells, then padded with blanks to exactly `cells` cells as `align` says.
std::string padCells(std::string_view utf8, int cells, Align align = Align::Left,
                     std::string_view ellipsis = "…");

/// The text broken into lines of at most `cells` cells: at line feeds, and at the last blank
/// before the limit when there is one (the blank is dropped), else right at the limit. Each
/// line is made safe with displaySafe (tabs and carriage returns as one blank). An empty text
/// gives one empty line.
std::vector<std::string> wrapCells(std::string_view utf8, int cells);

}  // namespace quillmoor::platform::text
