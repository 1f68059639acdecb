// The locks sessions wait for (and, for one session, hold), named as a person reads them.
#include "monitor/locks.hpp"

#include <algorithm>

#include "monitor/prologue.hpp"
#include "monitor/row_reader.hpp"
#include "monitor/version.hpp"

namespace quillmoor::monitor {

namespace sys = platform::sys;

namespace {
// Must equal the number of expressions selected by locksStatement; decodeLocks refuses a result of
// another width and reads the columns by position.
constexpr int lockColumns = 5;
}  // namespace

// With a pid, lists that session's locks, held and awaited; without one, only the locks not yet
// granted, of all sessions. Relation numbers are unique only within a database, so a name is
// looked up only when the lock belongs to the connected one. The coalesce keeps a missing objid
// from turning the whole object text into NULL.
std::string locksStatement(int serverVersionNum, std::optional<std::int64_t> pid,
                           std::chrono::milliseconds timeout) {
    // Servers without the wait start column still get a fifth column, a NULL that decodes to no
    // waiting time, so the decoder needs no version.
    const std::string waiting = featuresOf(serverVersionNum).lockWaitStart
                                    ? "extract(epoch FROM now() - l.waitstart)::float8::text"
                                    : "NULL::text";
    // A relation is named only in the connected database; elsewhere by its number.
    return prologue(timeout) +
           "SELECT l.pid::int8, l.mode, CASE "
           "WHEN l.relation IS NOT NULL AND l.database = (SELECT oid FROM pg_database "
           "WHERE datname = current_database()) THEN l.relation::regclass::text "
           "WHEN l.relation IS NOT NULL THEN 'relation ' || l.relation::text "
           "WHEN l.locktype = 'transactionid' THEN 'transaction ' || l.transactionid::text "
           "WHEN l.locktype = 'virtualxid' THEN 'virtual transaction ' || l.virtualxid "
           "WHEN l.locktype = 'advisory' THEN 'advisory ' || l.classid::text || ' ' || l.objid::text "
           "ELSE l.locktype || coalesce(' ' || l.objid::text, '') END, l.granted::int::int8, " +
           waiting + " FROM pg_locks l WHERE l.pid IS NOT NULL AND " +
           (pid ? "l.pid = " + std::to_string(*pid) : std::string("NOT l.granted"));
}

namespace {

// Takes the result with its possible failure, so that both sampleLocks overloads share one path
// for errors and rows.
sys::Result<std::vector<LockInfo>> decodeLocks(const sys::Result<platform::pg::QueryResult>& result) {
    using R = sys::Result<std::vector<LockInfo>>;
    if (!result) return R::failure(result.error());
    const auto& rows = result.value();
    if (rows.columnCount() != lockColumns)
        return R::failure("the locks sample has " + std::to_string(rows.columnCount()) + " columns, not " +
                          std::to_string(lockColumns));
    std::vector<LockInfo> locks;
    for (int row = 0; row < rows.rowCount(); ++row) {
        RowReader in(rows, row);
        LockInfo lock;
        lock.pid = in.integer(0);
        lock.mode = in.text(1);
        lock.object = in.text(2);
        lock.granted = in.integer(3) != 0;
        lock.waitingSeconds = in.optionalReal(4);
        // Checked once after the five reads and before the row is kept: one unreadable cell fails
        // the whole sample instead of leaving a half-filled entry.
        if (in.error()) return R::failure(*in.error());
        locks.push_back(std::move(lock));
    }
    // Awaited locks come first, then by pid; the stable sort keeps the server's order among
    // equals. Granted 5, waiting 9, waiting 7 becomes waiting 7, waiting 9, granted 5.
    std::stable_sort(locks.begin(), locks.end(), [](const LockInfo& a, const LockInfo& b) {
        return a.granted != b.granted ? !a.granted : a.pid < b.pid;
    });
    return R::success(std::move(locks));
}

}  // namespace

sys::Result<std::vector<LockInfo>> sampleLocks(const Exec& exec, int serverVersionNum,
                                               std::optional<std::int64_t> pid,
                                               std::chrono::milliseconds timeout) {
    return decodeLocks(exec(locksStatement(serverVersionNum, pid, timeout)));
}

sys::Result<std::vector<LockInfo>> sampleLocks(const VersionedExec& exec, std::optional<std::int64_t> pid,
                                               std::chrono::milliseconds timeout) {
    // For callers that don't know the server version: exec supplies it when it asks for the
    // statement. The lambda refers to this call's pid and timeout, so it must not be kept after
    // the call returns.
    return decodeLocks(exec([&](int serverVersion) { return locksStatement(serverVersion, pid, timeout); }));
}

// The first lock the session waits for, or nullptr if the list has none. The pointer leads into
// the caller's vector and is good only while that vector lives unchanged.
const LockInfo* awaitedBy(const std::vector<LockInfo>& locks, std::int64_t pid) {
    for (const auto& lock : locks)
        if (lock.pid == pid && !lock.granted) return &lock;
    return nullptr;
}

}  // namespace quillmoor::monitor
