// Reads the top-level keys of a TOML settings file.
#include <toml++/toml.h>

#include <sstream>

#include "platform/settings/readers.hpp"

namespace quillmoor::platform::settings {

namespace {

// The parser caps the nesting of arrays and inline tables, but a dotted key or table name
// ("a.b.c...") of any length becomes a chain of tables that is built and destroyed by
// recursion. Counting the dots of every run of key-like text (bare words, quoted words,
// blanks and dots) outside strings and comments bounds that chain before parsing.
bool dottedKeysTooDeep(std::string_view text) {
    int dots = 0;
    size_t i = 0;
    auto skipString = [&](char quote) {
        const std::string_view triple = quote == '"' ? "\"\"\"" : "'''";
        const bool multi = text.substr(i, 3) == triple;
        i += multi ? 3 : 1;
        while (i < text.size()) {
            const char c = text[i];
            if (c == '\\' && quote == '"') {
                i += 2;
            } else if (multi && text.substr(i, 3) == triple) {
                i += 3;
                return;
            } else if (!multi && (c == quote || c == '\n')) {
                ++i;
                return;
            } else {
                ++i;
            }
        }
    };
    while (i < text.size()) {
        char c = text[i];
        if (c == '"' || c == '\'') {
            skipString(c);
            continue;
        }
        if (c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        const bool keyLike = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                             c == '_' || c == '-' || c == ' ' || c == '\t' || c == '.';
        if (c == '.' && ++dots > maxNesting) return true;
        if (!keyLike) dots = 0;
        ++i;
    }
    return false;
}

std::optional<std::string> scalarText(const toml::node& node) {
    if (auto s = node.as_string()) return s->get();
    if (auto n = node.as_integer()) return decimalText(n->get());
    if (auto f = node.as_floating_point()) return decimalText(f->get());
    if (auto b = node.as_boolean()) return std::string(b->get() ? "true" : "false");
    if (node.is_date() || node.is_time() || node.is_date_time()) {
        std::ostringstream out;
        node.visit([&](auto&& v) {
            if constexpr (toml::is_date<decltype(v)> || toml::is_time<decltype(v)> ||
                          toml::is_date_time<decltype(v)>)
                out << v;
        });
        return out.str();
    }
    return std::nullopt;
}

}  // namespace

sys::Result<Values> readToml(std::string_view text) {
    if (dottedKeysTooDeep(text)) return sys::Result<Values>::failure("keys nested too deeply");
    try {
        toml::table doc = toml::parse(text);
        Values values;
        for (auto&& [key, node] : doc)
            if (auto v = scalarText(node)) putSetting(values, key.str(), std::move(*v));
        return sys::Result<Values>::success(std::move(values));
    } catch (const toml::parse_error& e) {
        return sys::Result<Values>::failure(std::string(e.description()));
    }
}

}  // namespace quillmoor::platform::settings
