// Writing profile files: the fixed six-line layout and the JSON string escapes.
#include <string_view>

#include "platform/text/utf8.hpp"
#include "profile/profile.hpp"

namespace quillmoor::profile {

namespace {

namespace text = platform::text;

void appendJsonString(std::string& out, std::string_view value) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < value.size();) {
        const auto b = static_cast<unsigned char>(value[i]);
        if (b < 0x80) {
            switch (b) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    // < > & are escaped too, so a profile pasted into HTML or a script stays inert.
                    if (b < 0x20 || b == '<' || b == '>' || b == '&') {
                        out += "\\u00";
                        out += hex[b >> 4];
                        out += hex[b & 0xF];
                    } else {
                        out += static_cast<char>(b);
                    }
            }
            ++i;
            continue;
        }
        const text::Rune rune = text::decodeRune(value, i);
        if (!rune.valid) {
            out += "\\ufffd";  // one per byte outside a valid sequence
        } else if (rune.value == 0x2028) {
            out += "\\u2028";  // line and paragraph separators break JavaScript string literals
        } else if (rune.value == 0x2029) {
            out += "\\u2029";
        } else {
            out.append(value.substr(i, rune.size));
        }
        i += rune.size;
    }
    out += '"';
}

void appendPair(std::string& out, std::string_view key, std::string_view value, bool last) {
    out += ' ';
    appendJsonString(out, key);
    out += ": ";
    appendJsonString(out, value);
    if (!last) out += ',';
    out += '\n';
}

}  // namespace

std::string encodeProfile(const model::HostDetails& details) {
    std::string out = "{\n";
    appendPair(out, "secret", details.Secret, false);
    appendPair(out, "hostname", details.Hostname, false);
    appendPair(out, "databaseName", details.DatabaseName, false);
    appendPair(out, "username", details.Username, true);
    out += '}';
    return out;
}

}  // namespace quillmoor::profile
