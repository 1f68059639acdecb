// Writing profile files: the fixed six-line layout and the JSON string escapes.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/quote.hpp"
#include "platform/text/utf8.hpp"
#include "profile/profile.hpp"

namespace quillmoor::profile {

namespace {

namespace text = platform::text;

// Appends to out so that a whole file can be built in one buffer. Bytes below 0x80 are settled one
// at a time; from 0x80 up, decodeRune finds how many bytes belong together, so i has to stand at
// the start of a sequence on each turn.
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
                default:
                    if (const char* escape = text::breakEscape(static_cast<char>(b))) {
                        out += escape;
                        // < > & are escaped too, so a profile pasted into HTML or a script stays inert.
                    } else if (b < 0x20 || b == '<' || b == '>' || b == '&') {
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

/// One member line; `value` is JSON text already.
void appendMember(std::string& out, std::string_view key, std::string_view value, bool last) {
    out += ' ';
    appendJsonString(out, key);
    out += ": ";
    out += value;
    if (!last) out += ',';
    out += '\n';
}

std::string jsonString(std::string_view value) {
    std::string out;
    appendJsonString(out, value);
    return out;
}

using Members = std::vector<std::pair<std::string_view, std::string>>;

/// The connection keys whose values differ from the defaults, as key and JSON text.
Members changedOptions(const model::ConnectionOptions& options) {
    const model::ConnectionOptions defaults;
    // The keys are views of string literals and so outlive this vector; the values are built here
    // and must be owned.
    Members changed;
    if (options.Port != defaults.Port) changed.emplace_back("port", std::to_string(options.Port));
    if (options.SslMode != defaults.SslMode) changed.emplace_back("sslmode", jsonString(options.SslMode));
    // The three paths are tested for being empty, not against defaults, so an empty path is never
    // written.
    if (!options.SslRootCert.empty()) changed.emplace_back("sslrootcert", jsonString(options.SslRootCert));
    if (!options.SslCert.empty()) changed.emplace_back("sslcert", jsonString(options.SslCert));
    if (!options.SslKey.empty()) changed.emplace_back("sslkey", jsonString(options.SslKey));
    if (options.ConnectTimeout)
        changed.emplace_back("connectTimeout", std::to_string(*options.ConnectTimeout));
    return changed;
}

}  // namespace

std::string encodeProfile(const model::HostDetails& details) {
    // Worked out before any line is written, because the username line takes a comma only when
    // option lines follow it.
    const Members extra = details.Options ? changedOptions(*details.Options) : Members{};
    std::string out = "{\n";
    appendMember(out, "secret", jsonString(details.Secret), false);
    appendMember(out, "hostname", jsonString(details.Hostname), false);
    appendMember(out, "databaseName", jsonString(details.DatabaseName), false);
    appendMember(out, "username", jsonString(details.Username), extra.empty());
    for (std::size_t i = 0; i < extra.size(); ++i)
        appendMember(out, extra[i].first, extra[i].second, i + 1 == extra.size());
    // No line feed follows the brace; the tests compare the exact bytes.
    out += '}';
    return out;
}

}  // namespace quillmoor::profile
