// The two line layouts of the log writer.
#include "logger/layout.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/text/quote.hpp"
#include "platform/text/utf8.hpp"

namespace quillmoor::logger {
namespace text = platform::text;

namespace {

using KeyedValue = std::pair<std::string, const FieldValue*>;

// The fields under the keys they are written with, in byte order of those keys. A field may
// not pass for one of the line's own items, so those names are moved aside.
std::vector<KeyedValue> writtenFields(const Fields& fields) {
    // The result points into the caller's fields instead of copying values, so it must not outlive
    // them. Both layouts use it within a single loop.
    std::vector<KeyedValue> out;
    out.reserve(fields.size());
    for (const auto& [key, value] : fields) {
        if (key == "time" || key == "msg" || key == "level")
            out.emplace_back("fields." + key, &value);
        else
            out.emplace_back(key, &value);
    }
    // Sorting comes after the renaming, so "level" is placed as "fields.level", ahead of "file".
    // The stable sort keeps the given order when two written keys are equal, as with "msg" and a
    // field already named "fields.msg".
    std::stable_sort(out.begin(), out.end(),
                     [](const KeyedValue& a, const KeyedValue& b) { return a.first < b.first; });
    return out;
}

// Text goes through the quoting rules, while integers are written bare. A value that is not text
// must hold a 64-bit integer, or std::get throws.
std::string valueText(const FieldValue& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return text::logValue(*s);
    return std::to_string(std::get<std::int64_t>(value));
}

// These are ANSI foreground codes: 31 red, 33 yellow, 36 cyan, 37 white. colouredLine puts the
// same one on the level word and on the field keys.
int colourOf(Level level) {
    switch (level) {
        case Level::Fatal:
        case Level::Error:
            return 31;
        case Level::Warning:
            return 33;
        case Level::Info:
            return 36;
        case Level::Debug:
            return 37;
    }
    return 37;
}

}  // namespace

// The views refer to string literals, so they stay valid after the call. colouredLine relies on
// each word being lower-case ASCII.
std::string_view levelWord(Level level) {
    switch (level) {
        case Level::Fatal:
            return "fatal";
        case Level::Error:
            return "error";
        case Level::Warning:
            return "warning";
        case Level::Info:
            return "info";
        case Level::Debug:
            return "debug";
    }
    return "unknown";
}

std::string rfc3339(const std::tm& local) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::string out = buffer;
    // tm_gmtoff counts seconds east of UTC. The sign is written on its own and the digits come
    // from the absolute value, so -19800 becomes 330 minutes and then "-05:30".
    const long offset = local.tm_gmtoff;
    if (offset == 0) return out + "Z";
    const long minutes = std::labs(offset) / 60;
    std::snprintf(buffer, sizeof buffer, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return out + buffer;
}

// Keys are written as they stand, without quoting, so a blank inside a key stays in the line. Only
// the time, the message and the text values are quoted where needed.
std::string plainLine(std::string_view time, Level level, std::string_view message, const Fields& fields) {
    std::string line = "time=";
    line += text::logValue(time);
    line += " level=";
    line += levelWord(level);
    if (!message.empty()) {
        line += " msg=";
        line += text::logValue(message);
    }
    for (const auto& [key, value] : writtenFields(fields)) {
        line += ' ';
        line += key;
        line += '=';
        line += valueText(*value);
    }
    line += '\n';
    return line;
}

std::string colouredLine(long long elapsedSeconds, Level level, std::string_view message,
                         const Fields& fields) {
    const std::string colour = "\x1b[" + std::to_string(colourOf(level)) + "m";
    const std::string reset = "\x1b[0m";
    std::string word(levelWord(level).substr(0, 4));
    // This arithmetic is right only for the letters a to z, which levelWord supplies.
    for (char& c : word) c = static_cast<char>(c - 'a' + 'A');

    char seconds[32];
    // Four digits is a minimum, not a limit: 7 gives [0007] and 123456 gives [123456].
    std::snprintf(seconds, sizeof seconds, "[%04lld]", elapsedSeconds);

    // Narrows the view only, leaving the caller's text untouched. A second line feed before the
    // last would stay in the output.
    if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
    std::string line = colour + word + reset + seconds + " ";
    line += message;
    // Counting starts at the message's length in characters, so a message of 44 or more gets no
    // padding and is not cut. The blank after the loop still separates it from what follows.
    for (std::size_t n = text::runeCount(message); n < 44; ++n) line += ' ';
    line += ' ';
    for (const auto& [key, value] : writtenFields(fields)) {
        line += ' ';
        line += colour;
        line += key;
        line += reset;
        line += '=';
        line += valueText(*value);
    }
    line += '\n';
    return line;
}

}  // namespace quillmoor::logger
