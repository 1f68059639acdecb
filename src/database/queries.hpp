// The two monitoring queries, over any way of running a statement.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "model/monitoring.hpp"
#include "platform/pg/result.hpp"
#include "platform/sys/result.hpp"

namespace quillmoor::database {

/// Open sessions per database user.
inline constexpr std::string_view sessionsStatement =
    "select usename, count(usename) from pg_stat_activity where usename is not null group by usename";
/// Connections in use: the backend counts of all databases added up.
inline constexpr std::string_view backendsStatement = "SELECT sum(numbackends) FROM pg_stat_database;";
/// The server's connection limit.
inline constexpr std::string_view limitStatement = "show max_connections";

/// Runs one statement and gives its whole result or the error.
using RunStatement = std::function<platform::sys::Result<platform::pg::QueryResult>(std::string_view sql)>;

/// Sessions per user, in the order the rows come. Records one info entry per row, on this thread,
/// before that row's read outcome is looked at; stops at the first row that cannot be read.
platform::sys::Result<std::vector<model::Session>> userSessions(const RunStatement& run);

/// Backends in use and the connection limit, as two separate readings; a failure is reported
/// with the error of the step that failed.
platform::sys::Result<model::Guage> connUse(const RunStatement& run);

}  // namespace quillmoor::database
