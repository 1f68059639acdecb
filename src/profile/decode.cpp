// Reading profile files back: one object (or null) whose four known keys hold strings or null.
#include <array>

#include "platform/text/utf8.hpp"
#include "profile/json_scanner.hpp"
#include "profile/members.hpp"
#include "profile/profile.hpp"

namespace quillmoor::profile {

namespace {

namespace text = platform::text;

char32_t foldCase(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c - 'A' + 'a';
    // The two non-ASCII letters whose case partners are ASCII: long s (ſ, upper case S) and the
    // Kelvin sign (K, lower case k).
    if (c == 0x017F) return 's';
    if (c == 0x212A) return 'k';
    return c;
}

}  // namespace

bool keyMatches(std::string_view key, std::string_view name) {
    std::size_t j = 0;
    for (std::size_t i = 0; i < key.size(); ++j) {
        if (j == name.size()) return false;
        const text::Rune rune = text::decodeRune(key, i);
        if (foldCase(rune.value) != foldCase(static_cast<unsigned char>(name[j]))) return false;
        i += rune.size;
    }
    return j == name.size();
}

namespace {

/// The field a key lands on: an exact match first, then one that ignores letter case.
std::string* fieldFor(model::HostDetails& details, std::string_view key) {
    const std::array<std::pair<std::string_view, std::string*>, 4> fields{{
        {"secret", &details.Secret},
        {"hostname", &details.Hostname},
        {"databaseName", &details.DatabaseName},
        {"username", &details.Username},
    }};
    for (const auto& [name, field] : fields)
        if (key == name) return field;
    for (const auto& [name, field] : fields)
        if (keyMatches(key, name)) return field;
    return nullptr;
}

/// Reads the members of an object whose "{" has been consumed, up to and including its "}".
bool readMembers(JsonScanner& scanner, model::HostDetails& details, const OtherKeyHook& hook) {
    scanner.skipSpace();
    if (scanner.consume('}')) return true;
    std::string key;
    for (;;) {
        scanner.skipSpace();
        if (!scanner.readString(key)) return false;
        scanner.skipSpace();
        if (!scanner.consume(':')) return false;
        scanner.skipSpace();
        if (std::string* field = fieldFor(details, key)) {
            // Each key that lands on a field replaces what an earlier one put there, null too.
            if (scanner.consumeLiteral("null")) {
                field->clear();
            } else if (!scanner.readString(*field)) {
                return false;
            }
        } else {
            const OtherKey other = hook ? hook(key, scanner) : OtherKey::Unknown;
            if (other == OtherKey::Refused) return false;
            if (other == OtherKey::Unknown && !scanner.skipValue()) return false;
        }
        scanner.skipSpace();
        if (scanner.consume('}')) return true;
        if (!scanner.consume(',')) return false;
    }
}

}  // namespace

bool readProfileText(std::string_view bytes, model::HostDetails& details, const OtherKeyHook& hook) {
    JsonScanner scanner(bytes);
    scanner.skipSpace();
    if (scanner.consume('{')) {
        if (!readMembers(scanner, details, hook)) return false;
    } else if (!scanner.consumeLiteral("null")) {
        return false;  // empty text, a byte-order mark, or a value that is not an object
    }
    scanner.skipSpace();
    return scanner.atEnd();
}

std::optional<model::HostDetails> decodeProfile(std::string_view bytes) {
    model::HostDetails details;
    if (!readProfileText(bytes, details, nullptr)) return std::nullopt;
    return details;
}

}  // namespace quillmoor::profile
