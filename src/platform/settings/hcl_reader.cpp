// Reads the top-level attributes (`key = value`) of an HCL settings file; blocks are skipped.
#include <charconv>
#include <cstdlib>

#include "platform/settings/readers.hpp"
#include "platform/text/ascii.hpp"
#include "platform/text/utf8.hpp"

namespace quillmoor::platform::settings {

namespace {

// Scans the text statement by statement, keeping scalar attributes as text and stepping over what
// cannot be a single setting. Parser::run reads a key, then tells an attribute from a block by the
// next character; the reading methods leave the shared cursor just past what they took, or give
// false, which fails the whole file. An open block comment is recorded in a flag instead, because
// the skipping method returns nothing. Strings, comments and heredocs inside skipped parts must
// still be well formed.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool identStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
// The dot and hyphen do double duty: they allow keys such as a.b or a-b, and readNumber uses the
// same test to gather 1.5 as one literal.
bool identChar(char c) { return identStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// One pass over the text; nested blocks, objects and lists are skipped with a depth counter,
// never by recursion, so no input can exhaust the stack.
class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    sys::Result<Values> run() {
        Values values;
        for (;;) {
            // Line ends may be skipped here because no statement has begun; within one they are
            // left standing, since they end it.
            skipSpaceAndComments(true);
            if (broken_) return failure();
            if (pos_ >= s_.size()) return sys::Result<Values>::success(std::move(values));
            std::string key;
            if (!readKey(key)) return failure();
            skipSpaceAndComments(false);
            if (pos_ < s_.size() && (s_[pos_] == '=' || s_[pos_] == ':')) {
                ++pos_;
                skipSpaceAndComments(false);
                std::optional<std::string> value;
                if (!readValue(value)) return failure();
                // An empty optional marks a legal value with nothing to store: null, a list or an
                // object.
                if (value) putSetting(values, key, std::move(*value));
                if (!atStatementEnd()) return failure();
                continue;
            }
            // A block: labels, then a body in braces.
            while (pos_ < s_.size() && s_[pos_] != '{') {
                std::string label;
                if (!readKey(label)) return failure();
                skipSpaceAndComments(false);
            }
            // If the text ended before a brace came, skipNested finds nothing to read and gives
            // false.
            if (!skipNested()) return failure();
            if (!atStatementEnd()) return failure();
        }
    }

private:
    static sys::Result<Values> failure() { return sys::Result<Values>::failure("malformed HCL"); }

    // Needs pos_ to be no greater than the text size, since substr throws beyond it. Near the end
    // it compares a shorter piece and gives false.
    bool startsWith(std::string_view w) const { return s_.substr(pos_, w.size()) == w; }

    // Blanks and comments; line ends too when `newlines`.
    void skipSpaceAndComments(bool newlines) {
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (blank(c) || (newlines && c == '\n')) {
                ++pos_;
            } else if (c == '#' || startsWith("//")) {
                while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
            } else if (startsWith("/*")) {
                size_t end = s_.find("*/", pos_ + 2);
                if (end == std::string_view::npos) broken_ = true;
                pos_ = end == std::string_view::npos ? s_.size() : end + 2;
            } else {
                return;
            }
        }
    }

    // After a statement: optional comma, then a line end, end of text or comment.
    bool atStatementEnd() {
        skipSpaceAndComments(false);
        if (pos_ < s_.size() && s_[pos_] == ',') {
            ++pos_;
            skipSpaceAndComments(false);
        }
        if (broken_) return false;
        // The line end stays in place for the next round of run to skip. With a = 1 b = 2 the
        // cursor stands on b here, so the statement fails.
        return pos_ == s_.size() || s_[pos_] == '\n';
    }

    bool readKey(std::string& out) {
        if (pos_ < s_.size() && s_[pos_] == '"') return readString(out);
        size_t start = pos_;
        if (pos_ >= s_.size() || !identStart(s_[pos_])) return false;
        while (pos_ < s_.size() && identChar(s_[pos_])) ++pos_;
        out.assign(s_.substr(start, pos_ - start));
        return true;
    }

    // The first character picks the form. Bare words come last: true and false are stored as text,
    // null succeeds with out left empty, and any other word fails.
    bool readValue(std::optional<std::string>& out) {
        if (pos_ >= s_.size()) return false;
        const char c = s_[pos_];
        if (c == '"') {
            std::string v;
            if (!readString(v)) return false;
            out = std::move(v);
            return true;
        }
        if (startsWith("<<")) return readHeredoc(out);
        if (c == '[' || c == '{') return skipNested();
        if (digit(c) || c == '-' || c == '+' || c == '.') return readNumber(out);
        std::string word;
        if (!readKey(word)) return false;
        if (word == "true" || word == "false") out = word;
        return word == "true" || word == "false" || word == "null";
    }

    // A quoted string on one line; \n \t \r \" \\ \uXXXX \UXXXXXXXX; "${" kept as written.
    bool readString(std::string& out) {
        // Callers must stand on the opening quote. Characters are appended to out, so they hand in
        // an empty string.
        ++pos_;
        while (pos_ < s_.size()) {
            char c = s_[pos_++];
            if (c == '"') return true;
            if (c == '\n') return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= s_.size()) return false;
            char e = s_[pos_++];
            if (appendCommonEscape(e, out)) continue;
            switch (e) {
                case 'u':
                case 'U': {
                    size_t digits = e == 'u' ? 4 : 8;
                    if (pos_ + digits > s_.size()) return false;
                    char32_t cp = 0;
                    for (size_t k = 0; k < digits; ++k) {
                        int h = text::hexDigitValue(s_[pos_ + k]);
                        if (h < 0) return false;
                        cp = cp * 16 + static_cast<char32_t>(h);
                    }
                    pos_ += digits;
                    text::appendUtf8(out, cp);
                    break;
                }
                default:
                    return false;
            }
        }
        return false;
    }

    // <<MARK or <<-MARK, then lines up to one that is MARK (blanks around it allowed).
    bool readHeredoc(std::optional<std::string>& out) {
        pos_ += 2;
        if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
        size_t start = pos_;
        while (pos_ < s_.size() && identChar(s_[pos_])) ++pos_;
        std::string_view mark = s_.substr(start, pos_ - start);
        while (pos_ < s_.size() && blank(s_[pos_])) ++pos_;
        // Nothing but blanks may follow the mark on its line. An empty mark is refused, as it
        // would match the first blank line of the body.
        if (mark.empty() || pos_ >= s_.size() || s_[pos_] != '\n') return false;
        ++pos_;
        std::string body;
        while (pos_ < s_.size()) {
            size_t end = s_.find('\n', pos_);
            if (end == std::string_view::npos) end = s_.size();
            std::string_view line = s_.substr(pos_, end - pos_);
            std::string_view trimmed = line;
            while (!trimmed.empty() && blank(trimmed.front())) trimmed.remove_prefix(1);
            while (!trimmed.empty() && blank(trimmed.back())) trimmed.remove_suffix(1);
            if (trimmed == mark) {
                // Stops on the line end behind the closing mark, not past it, because
                // atStatementEnd looks for it there.
                pos_ = end;
                out = std::move(body);
                return true;
            }
            // The untrimmed line is added, so indentation survives; trimming serves only the
            // comparison with the mark. The last body line gets a line end too.
            body += line;
            body += '\n';
            pos_ = end + 1;
        }
        return false;
    }

    bool readNumber(std::optional<std::string>& out) {
        size_t start = pos_;
        while (pos_ < s_.size() &&
               (identChar(s_[pos_]) || s_[pos_] == '+' ||
                ((s_[pos_] == '-') && pos_ > start && (s_[pos_ - 1] == 'e' || s_[pos_ - 1] == 'E'))))
            ++pos_;
        // Copied because strtod needs a terminated string, which a view into the text does not
        // promise.
        std::string literal(s_.substr(start, pos_ - start));
        std::string_view body = literal;
        bool negative = false;
        // The sign comes off first because from_chars takes no plus sign and a 0x prefix stands
        // behind the sign: -0x1F leaves 1F, which is read as 31 and stored as -31.
        if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
            negative = body[0] == '-';
            body.remove_prefix(1);
        }
        std::int64_t whole = 0;
        const int base = body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X') ? 16 : 10;
        if (base == 16) body.remove_prefix(2);
        auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), whole, base);
        // The integer counts only if the entire literal was used. For 1e3 from_chars stops at the
        // e, and strtod then gives 1000; for 1.2.3 strtod stops at the second dot, so the literal
        // is refused.
        if (ec == std::errc{} && end == body.data() + body.size()) {
            out = decimalText(negative ? -whole : whole);
            return true;
        }
        if (base == 16) return false;
        char* stop = nullptr;
        double v = std::strtod(literal.c_str(), &stop);
        if (stop != literal.c_str() + literal.size() ||
            literal.find_first_of("0123456789") == std::string::npos)
            return false;
        // strtod also takes "inf", "nan" and hex floats, which are not HCL numbers.
        if (literal.find_first_of("xXiInN") != std::string::npos) return false;
        out = decimalText(v);
        return true;
    }

    // Skips a balanced {...} or [...], minding strings, comments and heredocs inside it.
    bool skipNested() {
        // Callers arrive on an opening bracket, or for a block perhaps at the end of the text, so
        // depth is at least 1 before a closing one is met.
        long depth = 0;
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c == '{' || c == '[') {
                ++depth;
                ++pos_;
            } else if (c == '}' || c == ']') {
                --depth;
                ++pos_;
                if (depth == 0) return true;
            } else if (c == '"') {
                // A string is read whole so that brackets in it do not count: the brace in s = "}"
                // closes nothing. A bad escape in it still fails the file.
                std::string ignored;
                if (!readString(ignored)) return false;
            } else if (startsWith("<<") && pos_ + 2 < s_.size() &&
                       (identStart(s_[pos_ + 2]) || s_[pos_ + 2] == '-')) {
                // A heredoc body may hold lone brackets or quotes, so it too is taken in one
                // piece.
                std::optional<std::string> ignored;
                if (!readHeredoc(ignored)) return false;
            } else if (c == '#' || startsWith("//") || startsWith("/*")) {
                skipSpaceAndComments(false);
                if (broken_) return false;
            } else {
                ++pos_;
            }
        }
        return false;
    }

    std::string_view s_;
    size_t pos_ = 0;
    bool broken_ = false;  // an unterminated block comment
};

}  // namespace

sys::Result<Values> readHcl(std::string_view text) { return Parser(text).run(); }

}  // namespace quillmoor::platform::settings
