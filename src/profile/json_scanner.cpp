// A strict JSON scanner for profile files: whitespace, strings, literals, numbers and whole values.
#include "profile/json_scanner.hpp"

#include <array>
#include <vector>

#include "platform/text/ascii.hpp"
#include "platform/text/utf8.hpp"

namespace quillmoor::profile {

namespace text = platform::text;

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

/// Printable ASCII that stands for itself inside a string, by byte value.
constexpr auto plainByte = [] {
    std::array<bool, 256> table{};
    for (int b = 0x20; b < 0x80; ++b) table[b] = b != '"' && b != '\\';
    return table;
}();

}  // namespace

void JsonScanner::skipSpace() {
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return;
        ++pos_;
    }
}

bool JsonScanner::consume(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
        ++pos_;
        return true;
    }
    return false;
}

bool JsonScanner::consumeLiteral(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
}

bool JsonScanner::readString(std::string& out) {
    out.clear();
    return scanString(&out);
}

bool JsonScanner::scanString(std::string* out) {
    if (!consume('"')) return false;
    while (pos_ < text_.size()) {
        const auto b = static_cast<unsigned char>(text_[pos_]);
        if (b == '"') {
            ++pos_;
            return true;
        }
        if (b < 0x20) return false;  // control characters must be escaped
        if (b == '\\') {
            ++pos_;
            if (!scanEscape(out)) return false;
            continue;
        }
        if (b < 0x80) {
            // Copy a whole run of plain bytes at once; profile values are mostly such runs.
            // A bare pointer loop keeps this fast even in unoptimised builds.
            const char* const start = text_.data() + pos_;
            const char* const end = text_.data() + text_.size();
            const char* p = start;
            while (p != end && plainByte[static_cast<unsigned char>(*p)]) ++p;
            if (out) out->append(start, p);
            pos_ += static_cast<std::size_t>(p - start);
            continue;
        }
        // decodeRune reports an invalid or cut-off sequence one byte at a time, so each byte that
        // belongs to no valid sequence becomes its own U+FFFD.
        const text::Rune rune = text::decodeRune(text_, pos_);
        if (out) {
            if (rune.valid)
                out->append(text_.substr(pos_, rune.size));
            else
                text::appendUtf8(*out, text::replacementChar);
        }
        pos_ += rune.size;
    }
    return false;  // no closing quote
}

bool JsonScanner::scanEscape(std::string* out) {
    if (pos_ >= text_.size()) return false;
    const char c = text_[pos_++];
    char plain;
    switch (c) {
        case '"': plain = '"'; break;
        case '\\': plain = '\\'; break;
        case '/': plain = '/'; break;
        case 'b': plain = '\b'; break;
        case 'f': plain = '\f'; break;
        case 'n': plain = '\n'; break;
        case 'r': plain = '\r'; break;
        case 't': plain = '\t'; break;
        case 'u': {
            char32_t unit;
            if (!readHex4(unit)) return false;
            if (text::isHighSurrogate(unit) && text_.substr(pos_, 2) == "\\u") {
                // Join only with a low half; anything else leaves this half alone and the next
                // escape is read on its own.
                const std::size_t mark = pos_;
                pos_ += 2;
                char32_t low;
                if (readHex4(low) && text::isLowSurrogate(low)) {
                    if (out) text::appendUtf8(*out, text::joinSurrogates(unit, low));
                    return true;
                }
                pos_ = mark;
            }
            // appendUtf8 writes U+FFFD for a surrogate, which is what a lone half becomes.
            if (out) text::appendUtf8(*out, unit);
            return true;
        }
        default: return false;
    }
    if (out) *out += plain;
    return true;
}

bool JsonScanner::readHex4(char32_t& value) {
    if (text_.size() - pos_ < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = text::hexDigitValue(text_[pos_ + i]);
        if (digit < 0) return false;
        value = (value << 4) | static_cast<char32_t>(digit);
    }
    pos_ += 4;
    return true;
}

bool JsonScanner::skipDigits() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && isDigit(text_[pos_])) ++pos_;
    return pos_ > start;
}

bool JsonScanner::skipNumber() {
    consume('-');
    if (consume('0')) {
        // a leading zero stands alone: "01" is not a number
    } else if (!skipDigits()) {
        return false;
    }
    if (consume('.') && !skipDigits()) return false;
    if (consume('e') || consume('E')) {
        if (!consume('+')) consume('-');
        if (!skipDigits()) return false;
    }
    return true;
}

bool JsonScanner::readNumber(std::string& out) {
    const std::size_t start = pos_;
    if (!skipNumber()) return false;
    out.assign(text_.substr(start, pos_ - start));
    return true;
}

bool JsonScanner::skipScalar() {
    if (pos_ >= text_.size()) return false;
    switch (text_[pos_]) {
        case '"': return scanString(nullptr);
        case 't': return consumeLiteral("true");
        case 'f': return consumeLiteral("false");
        case 'n': return consumeLiteral("null");
        default: return skipNumber();
    }
}

bool JsonScanner::skipValue() {
    // One bit per open container (true for an object) instead of recursion, so the depth of the
    // input costs heap memory only.
    std::vector<bool> open;
    for (;;) {
        // A value is expected here.
        skipSpace();
        if (consume('{')) {
            skipSpace();
            if (!consume('}')) {
                open.push_back(true);
                if (!scanString(nullptr)) return false;
                skipSpace();
                if (!consume(':')) return false;
                continue;
            }
        } else if (consume('[')) {
            skipSpace();
            if (!consume(']')) {
                open.push_back(false);
                continue;
            }
        } else if (!skipScalar()) {
            return false;
        }
        // A value has ended: close containers until one continues with another member.
        for (;;) {
            if (open.empty()) return true;
            skipSpace();
            const bool inObject = open.back();
            if (consume(',')) {
                if (inObject) {
                    skipSpace();
                    if (!scanString(nullptr)) return false;
                    skipSpace();
                    if (!consume(':')) return false;
                }
                break;
            }
            if (!consume(inObject ? '}' : ']')) return false;
            open.pop_back();
        }
    }
}

}  // namespace quillmoor::profile
