// Writing values into keyword/value connection strings.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/sys/result.hpp"

namespace quillmoor::platform::pg {

/// The value in single quotes, with a backslash before every single quote and every backslash, so
/// that blanks, quotes, backslashes and equals signs stay part of the value when the string is
/// parsed and can never start another keyword.
std::string quoteConnValue(std::string_view value);

struct Libpq;

/// The keywords a connection string sets, with their values as the client reads them (in the
/// client's own keyword order), or the client's parse error (or the loader's, when the client
/// library cannot be loaded).
sys::Result<std::vector<std::pair<std::string, std::string>>> parseConnInfo(std::string_view conninfo);

/// The same, read by the given client library.
sys::Result<std::vector<std::pair<std::string, std::string>>> parseConnInfo(const Libpq& lib,
                                                                            std::string_view conninfo);

}  // namespace quillmoor::platform::pg
