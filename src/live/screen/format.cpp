// Short texts for the live view's own figures: uptime, clock times and round trips (the monitor
// formats durations, sizes and rates).
#include "live/screen/format.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/text/display.hpp"

namespace quillmoor::live::screen {

namespace {

std::string printed(const char* format, auto... values) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, values...);
    return buf;
}

namespace text = platform::text;

// The longest end of `s` that fits in `cells`, starting on a character.
std::string lastCells(const std::string& s, int cells) {
    std::size_t start = s.size();
    for (std::size_t i = s.size(); i-- > 0;) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;  // inside a character
        if (text::textCells(std::string_view(s).substr(i)) > cells) break;
        start = i;
    }
    return s.substr(start);
}

}  // namespace

std::string errorText(std::string_view error, int cells, std::string_view ellipsis) {
    std::string line = text::displaySafe(error.substr(0, error.find('\n')));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (cells <= 0) return "";
    if (text::textCells(line) <= cells) return line;
    const int dots = text::textCells(ellipsis);
    const auto colon = line.rfind(": ");
    const std::string cause = colon == std::string::npos ? "" : line.substr(colon);
    const int room = cells - text::textCells(cause) - dots;
    if (cause.empty()) return text::fitCells(line, cells, ellipsis);
    // A cause too long to keep beside a little of what leads to it is shown alone.
    if (room < 8) {
        const auto words = cause.find_first_not_of(": ");
        return text::fitCells(words == std::string::npos ? line : cause.substr(words), cells, ellipsis);
    }
    const std::string head = line.substr(0, colon);
    const int front = room / 2;
    const std::string start = text::fitCells(head, front, "");
    return start + std::string(ellipsis) + lastCells(head, room - text::textCells(start)) + cause;
}

std::string uptimeText(std::int64_t seconds) {
    const long long s = std::max<long long>(0, seconds);
    if (s < 86400) return printed("%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return printed("%lldd %02lld:%02lld", s / 86400, s / 3600 % 24, s / 60 % 60);
}

std::string clockText(std::chrono::system_clock::time_point at) {
    const std::time_t t = std::chrono::system_clock::to_time_t(at);
    std::tm local{};
    localtime_r(&t, &local);
    return printed("%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
}

std::string tookText(std::chrono::microseconds took) {
    const auto us = took.count();
    if (us < 1000) return printed("%.1f ms", static_cast<double>(us) / 1000);
    return printed("%lld ms", static_cast<long long>(us / 1000));
}

}  // namespace quillmoor::live::screen
