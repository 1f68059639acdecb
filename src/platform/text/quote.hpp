// Quoting text for messages and logs: printable-character test and the escaping forms.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::platform::text {

/// True for a printable character: a letter, mark, number, punctuation or symbol, or the
/// ASCII blank. Other blanks, controls, format characters, surrogates, private-use and
/// unassigned code points are not printable.
bool isPrint(char32_t c);

/// The text in double quotes with backslash escapes: \a \b \f \n \r \t \v \\ \", other
/// characters below U+0020 and U+007F as \x and two hex digits, each byte of invalid UTF-8 as
/// \x and its two hex digits, other non-printable characters as \u and four or \U and eight
/// hex digits; printable characters stay as they are. Hex digits are lower case.
std::string quote(std::string_view s);

/// The text in back quotes when it is valid UTF-8 and holds no back quote and no
/// non-printable character; otherwise quote(s).
std::string backQuote(std::string_view s);

/// "[" + each word in backQuote form, separated by one blank, + "]".
std::string backQuoteList(const std::vector<std::string>& words);

/// One character in single quotes, escaped as in quote() but with \' for the single quote
/// (a double quote needs no escape there). A surrogate or a value above U+10FFFF stands for
/// the replacement character.
std::string quoteChar(char32_t c);

/// The backslash escape of a line feed, carriage return or tab ("\\n", "\\r", "\\t"), the
/// characters that break or shift a line; nullptr for any other byte.
const char* breakEscape(char c);

/// A value as a key=value log line writes it: bare when empty or made only of ASCII letters,
/// digits and - . _ / ^ + @; otherwise double-quoted with the escapes of quote(), except that
/// U+007F is written \u007f.
std::string logValue(std::string_view s);

}  // namespace quillmoor::platform::text
