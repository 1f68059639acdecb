// A strict JSON scanner for profile files: whitespace, strings, literals, numbers and whole values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillmoor::profile {

/// Walks JSON text one token at a time. Every method either consumes what it names and returns
/// true, or returns false; after a false the position is meaningless and the text is rejected.
/// Nothing here recurses, so no input can exhaust the stack.
class JsonScanner {
public:
    explicit JsonScanner(std::string_view text) : text_(text) {}

    /// Skips blanks, tabs, carriage returns and line feeds (the only whitespace JSON allows).
    void skipSpace();
    /// True when every byte has been consumed.
    bool atEnd() const { return pos_ == text_.size(); }
    /// The next byte, or NUL at the end.
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }
    /// Consumes `c` when it is the next byte.
    bool consume(char c);
    /// Consumes `word` (true, false, null) when the text continues with it.
    bool consumeLiteral(std::string_view word);
    /// Consumes a string and replaces `out` with its decoded text: escapes resolved, surrogate
    /// pairs joined, and every lone surrogate and every byte outside a valid UTF-8 sequence
    /// turned into one U+FFFD, so `out` is always valid UTF-8.
    bool readString(std::string& out);
    /// Consumes a number and replaces `out` with its text exactly as written.
    bool readNumber(std::string& out);
    /// Consumes one well-formed value of any kind, however deeply nested, keeping nothing.
    bool skipValue();

private:
    bool scanString(std::string* out);
    bool scanEscape(std::string* out);
    bool readHex4(char32_t& value);
    bool skipNumber();
    bool skipDigits();
    bool skipScalar();

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace quillmoor::profile
