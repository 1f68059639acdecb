// Reading extended profiles: the four fields plus the connection keys, each checked strictly.
#include <array>
#include <charconv>
#include <string>

#include "profile/members.hpp"
#include "profile/profile.hpp"

namespace quillmoor::profile {

namespace {

constexpr std::array<std::string_view, 6> sslModes{"disable", "allow",     "prefer",
                                                   "require", "verify-ca", "verify-full"};

/// A whole number written as decimal digits only, within [low, high].
std::optional<int> decimalIn(std::string_view digits, int low, int high) {
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    int value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (value < low || value > high) return std::nullopt;
    return value;
}

/// The value as the text of a JSON string or number; nullopt for any other kind, or for one
/// that is not well formed. A number with a sign, a fraction or an exponent keeps those
/// characters, so it fails decimalIn.
std::optional<std::string> numberOrString(JsonScanner& scanner) {
    std::string out;
    const bool read = scanner.peek() == '"' ? scanner.readString(out) : scanner.readNumber(out);
    if (!read) return std::nullopt;
    return out;
}

/// A path as written, with a leading "~/" standing for the home directory.
std::string expandHome(std::string path, std::string_view home) {
    if (path.rfind("~/", 0) == 0) return std::string(home) + path.substr(1);
    return path;
}

class OptionsReader {
public:
    OptionsReader(model::ConnectionOptions& options, std::string_view home, std::string& error)
        : options_(options), home_(home), error_(error) {}

    OtherKey operator()(std::string_view key, JsonScanner& scanner) {
        if (keyMatches(key, "port"))
            return readWhole(scanner, "port", options_.Port, model::ConnectionOptions{}.Port, 1, 65535);
        if (keyMatches(key, "connectTimeout")) return readTimeout(scanner);
        if (keyMatches(key, "sslmode")) return readMode(scanner);
        if (keyMatches(key, "sslrootcert")) return readPath(scanner, "sslrootcert", options_.SslRootCert);
        if (keyMatches(key, "sslcert")) return readPath(scanner, "sslcert", options_.SslCert);
        if (keyMatches(key, "sslkey")) return readPath(scanner, "sslkey", options_.SslKey);
        return OtherKey::Unknown;
    }

private:
    OtherKey refuse(std::string message) {
        error_ = std::move(message);
        return OtherKey::Refused;
    }

    // null stands for the key not given, as it does for the four fields.
    OtherKey readWhole(JsonScanner& scanner, const char* name, int& field, int unset, int low, int high) {
        if (scanner.consumeLiteral("null")) {
            field = unset;
            return OtherKey::Read;
        }
        const auto text = numberOrString(scanner);
        const auto value = text ? decimalIn(*text, low, high) : std::nullopt;
        if (!value)
            return refuse(std::string(name) + " must be a whole number from " + std::to_string(low) + " to " +
                          std::to_string(high));
        field = *value;
        return OtherKey::Read;
    }

    OtherKey readTimeout(JsonScanner& scanner) {
        int seconds = 0;
        const OtherKey read = readWhole(scanner, "connectTimeout", seconds, 0, 1, maxConnectTimeout);
        if (read == OtherKey::Read)
            options_.ConnectTimeout = seconds == 0 ? std::nullopt : std::optional(seconds);
        return read;
    }

    OtherKey readMode(JsonScanner& scanner) {
        if (scanner.consumeLiteral("null")) {
            options_.SslMode = model::ConnectionOptions{}.SslMode;
            return OtherKey::Read;
        }
        std::string mode;
        if (!scanner.readString(mode) || !isSslMode(mode)) return refuse(sslModeRule);
        options_.SslMode = mode;
        return OtherKey::Read;
    }

    OtherKey readPath(JsonScanner& scanner, const char* name, std::string& field) {
        if (scanner.consumeLiteral("null")) {
            field.clear();
            return OtherKey::Read;
        }
        std::string path;
        // A NUL byte could not reach the client; a path cut short there would name another file.
        if (!scanner.readString(path) || path.find('\0') != std::string::npos)
            return refuse(std::string(name) + " must be a file path (a string)");
        field = expandHome(std::move(path), home_);
        return OtherKey::Read;
    }

    model::ConnectionOptions& options_;
    std::string_view home_;
    std::string& error_;
};

}  // namespace

std::optional<int> portFromText(std::string_view digits) { return decimalIn(digits, 1, 65535); }

bool isSslMode(std::string_view mode) {
    for (std::string_view known : sslModes)
        if (mode == known) return true;
    return false;
}

platform::sys::Result<model::HostDetails> decodeExtendedProfile(std::string_view bytes,
                                                                std::string_view home) {
    using R = platform::sys::Result<model::HostDetails>;
    model::HostDetails details;
    model::ConnectionOptions options;
    std::string error;
    if (!readProfileText(bytes, details, OptionsReader(options, home, error)))
        return R::failure(error.empty() ? "not a profile" : error);
    details.Options = options;
    return R::success(std::move(details));
}

}  // namespace quillmoor::profile
