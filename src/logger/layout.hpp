// The two line layouts of the log writer, as pure functions of their inputs.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "logger/logger.hpp"
#include "logger/writer.hpp"

namespace quillmoor::logger {

/// "fatal", "error", "warning", "info" or "debug".
std::string_view levelWord(Level level);

/// RFC 3339 with whole seconds: 2020-11-05T14:03:07+01:00, or ...Z when tm_gmtoff is zero.
std::string rfc3339(const std::tm& local);

/// time=<time> level=<word> [msg=<message>] key=value..., ending in a line feed. Fields are in
/// byte order of their written keys; keys that would clash with the first three items get a
/// "fields." prefix. Values follow platform::text::logValue.
std::string plainLine(std::string_view time, Level level, std::string_view message, const Fields& fields);

/// The terminal layout: coloured four-letter level, [elapsed seconds], the message padded to
/// 44 characters, then coloured keys with their values, ending in a line feed.
std::string colouredLine(long long elapsedSeconds, Level level, std::string_view message,
                         const Fields& fields);

}  // namespace quillmoor::logger
