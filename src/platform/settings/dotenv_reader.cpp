// Reads a dotenv settings file: `NAME=value` lines, optionally after `export`, with quoting.
#include "platform/settings/readers.hpp"

namespace quillmoor::platform::settings {

namespace {

// Walks the text once with a cursor that only moves forward and turns each entry into one setting.
// Parser::run takes an entry as name, equals sign and value; the small helpers advance the shared
// cursor, and each step relies on where the one before it stopped. The first malformed entry ends
// the run, so a caller gets either the whole set of settings or a failure, not a part.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool nameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-';
}

// Holds a view, so the text must outlive the parser. The cursor may equal text_.size(), which is
// why peek needs a bounds check before it.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    sys::Result<Values> run() {
        Values values;
        while (pos_ < text_.size()) {
            skipBlanks();
            if (atLineEnd()) {
                skipLine();
                continue;
            }
            if (peek() == '#') {
                skipLine();
                continue;
            }
            std::string_view name = readName();
            // The word counts as a keyword when a blank follows it: export LOGLEVEL=info reads a
            // second name, while export=1 sets a name spelled export.
            if (name == "export" && pos_ < text_.size() && blank(peek())) {
                skipBlanks();
                name = readName();
            }
            skipBlanks();
            if (name.empty() || pos_ >= text_.size() || peek() != '=') return failure("expected NAME=value");
            ++pos_;
            // Blanks do not include the line end, so EMPTY= yields an empty value instead of
            // taking up the next line.
            skipBlanks();
            std::string value;
            if (pos_ < text_.size() && (peek() == '"' || peek() == '\'')) {
                if (!readQuoted(value)) return failure("unterminated quote");
                skipBlanks();
                if (!atLineEnd() && peek() != '#') return failure("text after closing quote");
            } else {
                value = readUnquoted();
            }
            skipLine();
            putSetting(values, name, std::move(value));
        }
        return sys::Result<Values>::success(std::move(values));
    }

private:
    static sys::Result<Values> failure(std::string why) {
        return sys::Result<Values>::failure(std::move(why));
    }
    char peek() const { return text_[pos_]; }
    bool atLineEnd() const { return pos_ >= text_.size() || text_[pos_] == '\n'; }
    void skipBlanks() {
        while (pos_ < text_.size() && blank(text_[pos_])) ++pos_;
    }
    void skipLine() {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
        if (pos_ < text_.size()) ++pos_;
    }
    std::string_view readName() {
        size_t start = pos_;
        while (pos_ < text_.size() && nameChar(text_[pos_])) ++pos_;
        return text_.substr(start, pos_ - start);
    }
    // Single quotes keep everything as written; double quotes know \n \t \r \" \\ \$.
    // Either may span lines.
    bool readQuoted(std::string& out) {
        // Steps over the opening quote and remembers its kind, so the other kind is plain text
        // inside.
        const char quote = text_[pos_++];
        while (pos_ < text_.size()) {
            char c = text_[pos_++];
            if (c == quote) return true;
            if (c == '\\' && quote == '"' && pos_ < text_.size()) {
                char e = text_[pos_++];
                if (appendCommonEscape(e, out)) continue;
                // A dollar sign is escaped so that it is not taken for a variable; any other
                // backslash stays as written.
                if (e != '$') out += '\\';
                out += e;
                continue;
            }
            out += c;
        }
        return false;
    }
    // Up to the end of the line or a " #" comment, trailing blanks dropped.
    std::string readUnquoted() {
        size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != '\n') {
            // A hash needs a blank before it to begin a comment: a#b stays whole.
            if (text_[pos_] == '#' && pos_ > start && blank(text_[pos_ - 1])) break;
            ++pos_;
        }
        // The trimming below also drops the carriage return of a CRLF line, since it counts as a
        // blank.
        size_t end = pos_;
        while (end > start && blank(text_[end - 1])) --end;
        return std::string(text_.substr(start, end - start));
    }

    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace

sys::Result<Values> readDotenv(std::string_view text) { return Parser(text).run(); }

}  // namespace quillmoor::platform::settings
