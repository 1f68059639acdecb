// Acting on one backend of the server: cancelling its query or ending it.
#include "monitor/actions.hpp"

#include <limits>

namespace quillmoor::monitor {
namespace sys = platform::sys;

std::string signalStatement(Signal signal, std::int64_t pid) {
    // Qualified names: the role's search path cannot put another function in their place.
    const char* function = signal == Signal::cancel ? "pg_catalog.pg_cancel_backend" : "pg_catalog.pg_terminate_backend";
    return std::string("SELECT ") + function + "(" + std::to_string(pid) + ")";
}

sys::Result<bool> signalBackend(const Exec& exec, Signal signal, std::int64_t pid) {
    using R = sys::Result<bool>;
    // Server process ids are positive 32-bit integers; anything else names no backend.
    if (pid <= 0 || pid > std::numeric_limits<std::int32_t>::max())
        return R::failure("not a server process id: " + std::to_string(pid));
    auto result = exec(signalStatement(signal, pid));
    if (!result) return R::failure(result.fault());
    const auto& rows = result.value();
    if (rows.rowCount() != 1 || rows.columnCount() != 1) return R::failure("unexpected answer to the signal request");
    auto cell = rows.text(0, 0);
    if (!cell) return R::failure(cell.error());
    if (cell.value() == "t") return R::success(true);
    if (cell.value() == "f") return R::success(false);
    return R::failure("unexpected answer to the signal request");
}

sys::Result<bool> cancelBackend(const Exec& exec, std::int64_t pid) { return signalBackend(exec, Signal::cancel, pid); }

sys::Result<bool> terminateBackend(const Exec& exec, std::int64_t pid) {
    return signalBackend(exec, Signal::terminate, pid);
}

}  // namespace quillmoor::monitor
