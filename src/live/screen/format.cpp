// Short texts for the live view's own figures: uptime, clock times and round trips (the monitor
// formats durations, sizes and rates).
#include "live/screen/format.hpp"

#include <cstdio>
#include <ctime>

namespace quillmoor::live::screen {

namespace {

std::string printed(const char* format, auto... values) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, values...);
    return buf;
}

}  // namespace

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
