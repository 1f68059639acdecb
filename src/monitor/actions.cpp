// Acting on one backend of the server: cancelling its query or ending it, and reading its whole
// query text, each only while the pid still names the backend that was sampled.
#include "monitor/actions.hpp"

#include <limits>

#include "monitor/outside_text.hpp"
#include "monitor/row_reader.hpp"

namespace quillmoor::monitor {
namespace sys = platform::sys;

namespace {

// The row of the pid, if it is still the backend that was sampled. Between the sample (or a
// pause) and the request the session may end and a new backend take its pid: the start time
// and the user tell them apart, checked in the statement that acts, so nothing comes between
// the check and the act. Start times are compared as the sampling statement computes them.
// The fixed search path keeps the role's own objects from standing in for the catalog's.
std::string sameBackend(const BackendIdentity& b) {
    const std::string started = b.startedMicros ? " = " + std::to_string(*b.startedMicros) : " IS NULL";
    const std::string user = b.userId ? " = " + std::to_string(*b.userId) : " IS NULL";
    return " FROM pg_catalog.pg_stat_get_activity(" + std::to_string(b.pid) +
           ") WHERE (extract(epoch FROM backend_start) * 1000000)::int8" + started + " AND usesysid::int8" +
           user;
}

constexpr const char* fixedPath =
    "SELECT pg_catalog.set_config('search_path', 'pg_catalog, pg_temp', true); ";

// Server process ids are positive 32-bit integers; anything else names no backend.
bool possiblePid(std::int64_t pid) { return pid > 0 && pid <= std::numeric_limits<std::int32_t>::max(); }

}  // namespace

std::string signalStatement(Signal signal, const BackendIdentity& backend) {
    const char* function = signal == Signal::cancel ? "pg_cancel_backend" : "pg_terminate_backend";
    return std::string(fixedPath) + "SELECT " + function + "(pid)" + sameBackend(backend);
}

sys::Result<bool> signalBackend(const Exec& exec, Signal signal, const BackendIdentity& backend) {
    using R = sys::Result<bool>;
    if (!possiblePid(backend.pid))
        return R::failure("not a server process id: " + std::to_string(backend.pid));
    auto result = exec(signalStatement(signal, backend));
    if (!result) return R::failure(result.fault());
    const auto& rows = result.value();
    if (rows.columnCount() != 1 || rows.rowCount() > 1)
        return R::failure("unexpected answer to the signal request");
    if (rows.rowCount() == 0) return R::success(false);
    auto cell = rows.text(0, 0);
    if (!cell) return R::failure(cell.error());
    if (cell.value() == "t") return R::success(true);
    if (cell.value() == "f") return R::success(false);
    return R::failure("unexpected answer to the signal request");
}

std::string queryTextStatement(const BackendIdentity& backend) {
    // The text as its bytes with the encoding of the session's database, so that no text the
    // client's encoding cannot hold fails the request (see outside_text).
    return "SELECT pg_catalog.set_config('search_path', 'pg_catalog, pg_temp', true), "
           "pg_catalog.set_config('bytea_output', 'hex', true); SELECT " +
           asBytes("query") + ", (SELECT d.encoding FROM pg_database d WHERE d.oid = datid)::int8" +
           sameBackend(backend);
}

sys::Result<std::optional<std::string>> fetchQueryText(const Exec& exec, const BackendIdentity& backend) {
    using R = sys::Result<std::optional<std::string>>;
    if (!possiblePid(backend.pid))
        return R::failure("not a server process id: " + std::to_string(backend.pid));
    auto result = exec(queryTextStatement(backend));
    if (!result) return R::failure(result.fault());
    const auto& rows = result.value();
    if (rows.columnCount() != 2 || rows.rowCount() > 1)
        return R::failure("unexpected answer to the query text request");
    if (rows.rowCount() == 0) return R::success(std::nullopt);
    if (rows.isNull(0, 0)) return R::success(std::string());
    RowReader in(rows, 0);
    std::string text = in.outsideText(0, static_cast<int>(in.optionalInteger(1).value_or(encoding::unknown)));
    if (in.error()) return R::failure(*in.error());
    return R::success(std::optional<std::string>(std::move(text)));
}

}  // namespace quillmoor::monitor
