// The opening every sampling statement shares: its own time-out, a fixed search path, hex bytes.
#include "monitor/prologue.hpp"

#include <algorithm>

namespace quillmoor::monitor {

std::string prologue(std::chrono::milliseconds statementTimeout) {
    const auto ms = std::max<std::chrono::milliseconds::rep>(1, statementTimeout.count());
    return "SELECT pg_catalog.set_config('statement_timeout', '" + std::to_string(ms) +
           "', true), pg_catalog.set_config('search_path', 'pg_catalog, pg_temp', true), "
           "pg_catalog.set_config('bytea_output', 'hex', true); ";
}

}  // namespace quillmoor::monitor
