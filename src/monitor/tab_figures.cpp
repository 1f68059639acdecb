// The figures of the tabs beyond the sessions, each read by a statement of its own.
#include "monitor/tab_figures.hpp"

#include "monitor/prologue.hpp"

namespace quillmoor::monitor {

namespace {

// Gathers the figures of the wanted tabs part by part, so that a failing part leaves a note and
// the parts after it are still read. The reader keeps two things between calls: the server's
// version, needed before any part is read, and the source of the statement statistics, looked up
// when activity is first wanted. Each is dropped after a failure that may mean it no longer holds,
// and the next call asks again.
constexpr std::size_t statementLimit = 200;
// Limits only the tables of the wraparound reading; its databases are all listed.
constexpr std::size_t oldestTables = 5;

// Gives nothing and fills `error` when the statement fails, when there is not exactly one row, or
// when the value cannot be read as an integer.
std::optional<int> readVersion(const Exec& exec, std::chrono::milliseconds timeout, std::string& error) {
    auto result = exec(prologue(timeout) + "SELECT current_setting('server_version_num')::int8");
    if (!result) {
        error = result.error();
        return std::nullopt;
    }
    auto value = result.value().rowCount() == 1 ? result.value().integer(0, 0)
                                                : platform::sys::Result<std::int64_t>::failure("no row");
    if (!value) {
        error = value.error();
        return std::nullopt;
    }
    return static_cast<int>(value.value());
}

}  // namespace

TabFigures TabFigureReader::read(const Exec& exec, const Wanted& wanted, std::chrono::milliseconds timeout,
                                 int serverVersion) {
    TabFigures figures;
    // Wanting only the disk figures also ends here, since any() leaves them out, and the server is
    // asked nothing.
    if (!wanted.any()) return figures;
    // A version handed in replaces the remembered one, so a change of server takes effect at once;
    // 0 means unknown and keeps what is remembered.
    if (serverVersion > 0) version_ = serverVersion;
    if (!version_) {
        std::string error;
        version_ = readVersion(exec, timeout, error);
        if (!version_) {
            figures.errors.push_back("server version: " + error);
            figures.statementsNote = error;
            return figures;
        }
    }
    const int version = *version_;
    if (wanted.locks) {
        auto locks = sampleLocks(exec, version, std::nullopt, timeout);
        if (locks)
            figures.locks = std::move(locks).value();
        else
            figures.errors.push_back("locks: " + locks.error());
    }
    if (wanted.activity) {
        // A failed lookup leaves the source empty, so the sampling below is skipped and the next
        // read looks again.
        if (!statements_) {
            auto source = findStatementsSource(exec, timeout);
            if (source)
                statements_ = source.value();
            else
                figures.statementsNote = source.error();
        }
        if (statements_) {
            auto sample = sampleStatements(exec, *statements_, version, statementLimit, timeout);
            if (sample) {
                figures.statements = std::move(sample).value();
            } else {
                // This goes to the note and not to `errors`, so a missing extension does not make
                // the reader forget the version at the end.
                figures.statementsNote = sample.error();
                statements_.reset();  // an extension dropped or added is seen on the next try
            }
        }
        auto progress = sampleProgress(exec, version, timeout);
        if (progress)
            figures.progress = std::move(progress).value();
        else
            figures.errors.push_back("progress: " + progress.error());
    }
    if (wanted.replication) {
        auto replication = sampleReplication(exec, version, timeout);
        if (replication)
            figures.replication = std::move(replication).value();
        else
            figures.errors.push_back("replication: " + replication.error());
    }
    if (wanted.wraparound) {
        auto ages = sampleWraparound(exec, oldestTables, timeout);
        if (ages)
            figures.wraparound = std::move(ages).value();
        else
            figures.errors.push_back("transaction ages: " + ages.error());
    }
    if (!figures.errors.empty()) version_.reset();  // a restarted or other server is asked again
    return figures;
}

}  // namespace quillmoor::monitor
