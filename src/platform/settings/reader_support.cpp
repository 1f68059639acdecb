// Helpers the settings-file readers share: recording a key, escapes, the decimal text of a number.
#include <charconv>
#include <cmath>

#include "platform/settings/readers.hpp"
#include "platform/settings/store.hpp"

namespace quillmoor::platform::settings {

std::string decimalText(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Fixed notation of a double needs at most ~330 characters (1e308, or 5e-324).
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc{}) return {};
    return std::string(buffer, end);
}

std::string decimalText(std::int64_t value) { return std::to_string(value); }

bool appendCommonEscape(char letter, std::string& out) {
    switch (letter) {
        case 'n':
            out += '\n';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'r':
            out += '\r';
            return true;
        case '"':
        case '\\':
            out += letter;
            return true;
        default:
            return false;
    }
}

void putSetting(Values& values, std::string_view key, std::string value) {
    values[lowerKey(key)] = std::move(value);
}

}  // namespace quillmoor::platform::settings
