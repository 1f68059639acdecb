// Reads a properties settings file: `key=value`, `key: value` or `key value` lines.
#include "platform/settings/readers.hpp"
#include "platform/text/ascii.hpp"
#include "platform/text/utf8.hpp"

namespace quillmoor::platform::settings {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\f'; }

// Joins the natural lines of one logical line: a line ending in an odd number of backslashes
// continues on the next, whose leading blanks are dropped. Gives false at the end of the text.
bool nextLogicalLine(std::string_view text, size_t& pos, std::string& line) {
    line.clear();
    if (pos >= text.size()) return false;
    bool continued = false;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view natural = text.substr(pos, end - pos);
        // This may land one past the text size after a last line without a line end; the
        // comparisons with size treat that as the end.
        pos = end + 1;
        if (!natural.empty() && natural.back() == '\r') natural.remove_suffix(1);
        if (continued)
            while (!natural.empty() && blank(natural.front())) natural.remove_prefix(1);
        size_t slashes = 0;
        while (slashes < natural.size() && natural[natural.size() - 1 - slashes] == '\\') ++slashes;
        // Backslashes pair up: two are one escaped backslash, while three are that and a
        // continuation mark, and only the mark is dropped.
        const bool continues = slashes % 2 == 1;
        if (continues) natural.remove_suffix(1);
        line += natural;
        if (!continues) return true;
        continued = true;
    }
    // Reached when the text ends right after a continuation mark; what was gathered still counts
    // as a line.
    return true;
}

// Resolves the escapes of a key or value; a malformed \u escape fails.
bool unescape(std::string_view in, std::string& out) {
    out.clear();
    char32_t pendingHigh = 0;
    auto flushHigh = [&] {
        if (pendingHigh) text::appendUtf8(out, text::replacementChar);
        pendingHigh = 0;
    };
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\' || i + 1 == in.size()) {
            flushHigh();
            out += in[i];
            continue;
        }
        const char e = in[++i];
        if (e != 'u') {
            flushHigh();
            out += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e == 'f' ? '\f' : e;
            continue;
        }
        // Here i stands on the u, so the fourth digit is at i + 4 and must lie inside the input.
        if (i + 4 >= in.size()) return false;
        char32_t unit = 0;
        for (size_t k = 1; k <= 4; ++k) {
            int h = text::hexDigitValue(in[i + k]);
            if (h < 0) return false;
            unit = unit * 16 + static_cast<char32_t>(h);
        }
        i += 4;
        if (text::isHighSurrogate(unit)) {
            flushHigh();
            pendingHigh = unit;
        } else if (text::isLowSurrogate(unit) && pendingHigh) {
            text::appendUtf8(out, text::joinSurrogates(pendingHigh, unit));
            pendingHigh = 0;
        } else {
            flushHigh();
            text::appendUtf8(out, unit);
        }
    }
    flushHigh();
    return true;
}

}  // namespace

sys::Result<Values> readProperties(std::string_view text) {
    Values values;
    size_t pos = 0;
    std::string line, key, value;
    while (nextLogicalLine(text, pos, line)) {
        size_t i = 0;
        while (i < line.size() && blank(line[i])) ++i;
        if (i == line.size() || line[i] == '#' || line[i] == '!') continue;
        size_t keyStart = i;
        // A backslash takes the next character along, so a\:b=c has the raw key a\:b, which
        // unescape turns into a:b.
        while (i < line.size() && !blank(line[i]) && line[i] != '=' && line[i] != ':')
            i += line[i] == '\\' ? 2 : 1;
        if (i > line.size()) i = line.size();
        std::string_view rawKey = std::string_view(line).substr(keyStart, i - keyStart);
        while (i < line.size() && blank(line[i])) ++i;
        // At most one separator is taken, so a==b gives the value =b.
        if (i < line.size() && (line[i] == '=' || line[i] == ':')) ++i;
        while (i < line.size() && blank(line[i])) ++i;
        if (!unescape(rawKey, key) || !unescape(std::string_view(line).substr(i), value))
            return sys::Result<Values>::failure("malformed escape");
        putSetting(values, key, value);
    }
    return sys::Result<Values>::success(std::move(values));
}

}  // namespace quillmoor::platform::settings
