// Reads the top-level scalar keys of a YAML settings file.
#include <yaml-cpp/yaml.h>

#include <charconv>
#include <cstdlib>
#include <vector>

#include "platform/settings/readers.hpp"
#include "platform/text/ascii.hpp"

namespace quillmoor::platform::settings {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The YAML parser descends by recursion, one level per nested collection. This gives an upper
// bound of the nesting on every line without parsing: each deeper block indentation opens at
// most two collections (a mapping and a sequence written at its key's indentation), each
// "- ", "? " or ": " indicator on the line at most one more, and each unclosed "[" or "{"
// one. Brackets and indicators inside quoted text are counted too, which can only overstate.
bool nestedTooDeep(std::string_view text) {
    std::vector<size_t> indents;
    long flow = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        size_t width = 0;
        while (width < line.size() && line[width] == ' ') ++width;
        std::string_view rest = line.substr(width);
        if (rest.empty() || rest.front() == '#') continue;
        while (!indents.empty() && indents.back() > width) indents.pop_back();
        if (indents.empty() || indents.back() < width) indents.push_back(width);
        long indicators = 0;
        for (size_t i = 0; i < rest.size(); ++i) {
            const char c = rest[i];
            if ((c == '-' || c == '?' || c == ':') && (i + 1 == rest.size() || isSpace(rest[i + 1])))
                ++indicators;
            if (c == '[' || c == '{') ++flow;
            if ((c == ']' || c == '}') && flow > 0) --flow;
        }
        if (2 * static_cast<long>(indents.size()) + indicators + flow > 2 * maxNesting) return true;
    }
    return false;
}

bool isDigits(std::string_view s, bool (*digit)(char)) {
    if (s.empty()) return false;
    for (char c : s)
        if (!digit(c)) return false;
    return true;
}
bool decimalDigit(char c) { return c >= '0' && c <= '9'; }
bool octalDigit(char c) { return c >= '0' && c <= '7'; }

std::optional<std::string> integerText(std::string_view s, int base) {
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return decimalText(v);
}

// Plain numbers of the core schema: [-+]digits, 0o.., 0x.., decimal fractions with exponent.
std::optional<std::string> numberText(std::string_view s) {
    if (s.size() > 2 && s[0] == '0' && s[1] == 'o' && isDigits(s.substr(2), octalDigit))
        return integerText(s.substr(2), 8);
    if (s.size() > 2 && s[0] == '0' && s[1] == 'x' && isDigits(s.substr(2), text::isHexDigit))
        return integerText(s.substr(2), 16);
    std::string_view body = s;
    bool negative = false;
    if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    if (body == ".inf" || body == ".Inf" || body == ".INF") return std::string(negative ? "-inf" : "inf");
    if (s == ".nan" || s == ".NaN" || s == ".NAN") return std::string("nan");
    if (isDigits(body, decimalDigit)) {
        if (auto v = integerText(body, 10)) return negative && *v != "0" ? "-" + *v : *v;
    }
    // Fraction and exponent: digits with at most one '.', then e[-+]digits.
    size_t i = 0, intDigits = 0, fracDigits = 0;
    while (i < body.size() && decimalDigit(body[i])) ++i, ++intDigits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && decimalDigit(body[i])) ++i, ++fracDigits;
    }
    if (intDigits + fracDigits == 0) return std::nullopt;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '-' || body[i] == '+')) ++i;
        if (!isDigits(body.substr(i), decimalDigit)) return std::nullopt;
        i = body.size();
    }
    if (i != body.size()) return std::nullopt;
    return decimalText(std::strtod(std::string(s).c_str(), nullptr));
}

std::optional<std::string> plainText(const std::string& s) {
    if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return std::nullopt;
    if (s == "true" || s == "True" || s == "TRUE") return std::string("true");
    if (s == "false" || s == "False" || s == "FALSE") return std::string("false");
    if (auto n = numberText(s)) return n;
    return s;
}

}  // namespace

sys::Result<Values> readYaml(std::string_view text) {
    if (nestedTooDeep(text)) return sys::Result<Values>::failure("nested too deeply");
    try {
        YAML::Node doc = YAML::Load(std::string(text));
        Values values;
        if (doc.IsNull()) return sys::Result<Values>::success(std::move(values));
        if (!doc.IsMap()) return sys::Result<Values>::failure("not a mapping");
        for (const auto& item : doc) {
            if (!item.first.IsScalar() || !item.second.IsScalar()) continue;
            const YAML::Node& value = item.second;
            // Quoted or explicitly tagged scalars are text as written; only plain ones are typed.
            std::optional<std::string> v = value.Tag() == "?" ? plainText(value.Scalar()) : value.Scalar();
            if (v) putSetting(values, item.first.Scalar(), std::move(*v));
        }
        return sys::Result<Values>::success(std::move(values));
    } catch (const YAML::Exception& e) {
        return sys::Result<Values>::failure(e.what());
    }
}

}  // namespace quillmoor::platform::settings
