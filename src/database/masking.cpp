// Keeping the profile's password out of the client's error texts without mangling them.
#include "database/masking.hpp"

#include <string_view>
#include <vector>

namespace quillmoor::database {
namespace {

// Bytes from 0x80 up count as letters, so the parts of a UTF-8 character join the word around it.
// The parameter is unsigned because a plain char may be negative, and such bytes would then fail
// the comparison.
bool letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80; }
bool wordByte(unsigned char c) { return letter(c) || (c >= '0' && c <= '9') || c == '_'; }

// Letters and blanks only: text that could be a message's own wording.
bool ordinaryWords(std::string_view s) {
    for (char c : s)
        if (c != ' ' && !letter(static_cast<unsigned char>(c))) return false;
    return true;
}

// Whether [at, at + n) continues no word across the edges of [begin, end).
bool wholeToken(std::string_view text, std::size_t at, std::size_t n, std::size_t begin, std::size_t end) {
    // Two neighbours join only if both are word bytes. A secret edged with punctuation is
    // therefore free on that side: x- is found twice in x-x-.
    const auto joined = [&](std::size_t outside, std::size_t inside) {
        return wordByte(static_cast<unsigned char>(text[outside])) &&
               wordByte(static_cast<unsigned char>(text[inside]));
    };
    // The checks against begin and end come first, so no byte outside the range is read.
    if (at > begin && joined(at - 1, at)) return false;
    if (at + n < end && joined(at + n, at + n - 1)) return false;
    return true;
}

// Puts the escape before each quote and each escape character. With the same character for both
// this doubles it, so a"b becomes a""b; with a quote and a backslash, it's becomes it\'s.
std::string escaped(std::string_view secret, char quote, char escape) {
    std::string out;
    for (char c : secret) {
        if (c == quote || c == escape) out += escape;
        out += c;
    }
    return out;
}

// Which bytes of `text` belong to the secret standing as a value.
std::vector<bool> secretBytes(std::string_view text, const std::string& secret) {
    // Marks refer to positions in the unchanged text, so the rules below may overlap in any order
    // without shifting each other's finds.
    std::vector<bool> marked(text.size(), false);
    const auto mark = [&](std::size_t from, std::size_t n) {
        for (std::size_t i = from; i < from + n; ++i) marked[i] = true;
    };
    const auto markInside = [&](const std::string& before, const std::string& inner,
                                const std::string& after) {
        // Only the inner part is marked, so the quotes or the keyword around it stay visible in
        // the output.
        const std::string needle = before + inner + after;
        for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1))
            mark(at + before.size(), inner.size());
    };

    for (const std::string quote : {"\"", "'"}) {
        markInside(quote, secret, quote);
        markInside(quote, escaped(secret, quote[0], quote[0]), quote);
    }
    markInside("'", escaped(secret, '\'', '\\'), "'");
    markInside("password=", secret, "");

    const auto markTokens = [&](std::size_t begin, std::size_t end) {
        // The view is cut at end but still starts at zero, so the positions found are positions in
        // text.
        const std::string_view span = text.substr(0, end);
        for (auto at = span.find(secret, begin); at != std::string_view::npos; at = span.find(secret, at + 1))
            if (wholeToken(text, at, secret.size(), begin, end)) mark(at, secret.size());
    };
    // Quotes are paired from left to right, and the search resumes after the closing one, so
    // wording between two quoted values is not taken as quoted. An opening quote without a partner
    // ends the loop.
    for (auto open = text.find('"'); open != std::string_view::npos;) {
        const auto close = text.find('"', open + 1);
        if (close == std::string_view::npos) break;
        markTokens(open + 1, close);
        open = text.find('"', close + 1);
    }
    if (!ordinaryWords(secret)) markTokens(0, text.size());
    return marked;
}

// The bytes of [begin, end), each run of marked ones replaced by one mask.
std::string render(std::string_view text, const std::vector<bool>& marked, std::size_t begin,
                   std::size_t end) {
    std::string out;
    out.reserve(end - begin);
    // A mask is written at the first byte of a run only, so x-x- with the secret x- gives one
    // mask. Testing i == begin first keeps marked[i - 1] from being read before the start.
    for (std::size_t i = begin; i < end; ++i) {
        if (!marked[i])
            out += text[i];
        else if (i == begin || !marked[i - 1])
            out += secretMask;
    }
    return out;
}

}  // namespace

std::string maskSecret(std::string text, const std::string& secret) {
    // The search below relies on a secret of at least one byte, since wholeToken looks at the
    // secret's last byte.
    if (secret.empty()) return text;
    return render(text, secretBytes(text, secret), 0, text.size());
}

std::string maskValue(const std::string& value, const std::string& secret) {
    if (secret.empty()) return value;
    // The added quotes bring in the rule for quoted values, so even a letters-only secret is
    // masked as a token. Rendering from 1 to size - 1 drops them again.
    const std::string quoted = '"' + value + '"';
    return render(quoted, secretBytes(quoted, secret), 1, quoted.size() - 1);
}

}  // namespace quillmoor::database
