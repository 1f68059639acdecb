// Fuzz target for masking the password in client errors: masking only ever puts the mask where
// the password stood and changes nothing else, and a password standing alone in quotes is masked.
//
// Input: byte 0 gives the password's length (up to 63), the password follows, then the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "database/masking.hpp"

namespace {

namespace database = quillmoor::database;

void check(bool holds) {
    if (!holds) __builtin_trap();
}

// True when `masked` is `original` with some runs of the password's occurrences (one, or several
// that overlap or touch) each replaced by one mask, and every other byte as it was. The password
// holds no '*', no quote and no backslash here, so it has no other written form and a mask is
// never mistaken for the original's own text.
class MaskAlignment {
public:
    MaskAlignment(std::string_view original, std::string_view masked, std::string_view secret)
        : original_(original), masked_(masked), secret_(secret) {}

    bool holds() { return from(0, 0); }

private:
    bool occursAt(std::size_t i) const { return original_.substr(i, secret_.size()) == secret_; }

    bool from(std::size_t i, std::size_t j) {
        if (i == original_.size() && j == masked_.size()) return true;
        if (!failed_.insert(i * (masked_.size() + 1) + j).second) return false;
        const std::string_view mask = database::secretMask;
        if (masked_.substr(j, mask.size()) == mask && occursAt(i)) {
            // The run may end after any chain of occurrences that overlap or touch the first.
            std::size_t covered = i + secret_.size();
            if (from(covered, j + mask.size())) return true;
            for (std::size_t k = i + 1; k <= covered && k < original_.size(); ++k) {
                if (!occursAt(k)) continue;
                covered = std::max(covered, k + secret_.size());
                if (k + secret_.size() == covered && from(covered, j + mask.size())) return true;
            }
        }
        return i < original_.size() && j < masked_.size() && original_[i] == masked_[j] && from(i + 1, j + 1);
    }

    std::string_view original_, masked_, secret_;
    std::unordered_set<std::size_t> failed_;  // states tried already: each is tried once
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 4096) return 0;
    const std::size_t length = std::min<std::size_t>(data[0] & 0x3F, size - 1);
    const std::string secret(reinterpret_cast<const char*>(data) + 1, length);
    const std::string text(reinterpret_cast<const char*>(data) + 1 + length, size - 1 - length);

    const std::string masked = database::maskSecret(text, secret);
    if (secret.empty()) {
        check(masked == text);
        return 0;
    }
    // A password with quotes or backslashes also stands in the text in its escaped forms.
    const bool plainForm = secret.find_first_of("*\"'\\") == std::string::npos;
    if (plainForm) {
        if (text.find(secret) == std::string::npos) check(masked == text);
        check(MaskAlignment(text, masked, secret).holds());
    }

    // A password that is a whole quoted value is masked, whatever it is made of.
    if (secret.find_first_of("\"\\") == std::string::npos) {
        // Only the quotes around it, which the password does not hold, are kept.
        check(database::maskSecret("\"" + secret + "\"", secret) == "\"********\"");
        check(database::maskValue(secret, secret) == database::secretMask);
    }
    return 0;
}
