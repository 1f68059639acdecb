// Where the live view's samples and backend requests come from: the monitor's statements run
// through the handle's pool, each bounded in time and abandoned when the view closes.
#include "live/source.hpp"

#include "database/database.hpp"
#include "monitor/actions.hpp"
#include "monitor/sampler.hpp"

namespace quillmoor::live {

namespace {

monitor::Exec boundedExec(database::Database& db, StatementLimits limits) {
    return [&db, limits](std::string_view sql) {
        return db.conn().exec(sql, platform::pg::ExecLimits{limits.timeout, limits.cancelFd});
    };
}

// Each statement's text is chosen for the server of the connection it gets.
monitor::VersionedExec boundedVersionedExec(database::Database& db, StatementLimits limits) {
    return [&db, limits](const monitor::StatementFor& statement) {
        return db.conn().exec(statement, platform::pg::ExecLimits{limits.timeout, limits.cancelFd});
    };
}

}  // namespace

SampleFunction poolSampler(database::Database& db) {
    return [&db](bool withDisk, StatementLimits limits) -> platform::sys::Result<monitor::Snapshot> {
        monitor::SampleOptions options;
        // The server gives up a little before the client stops waiting, so that a slow
        // statement usually ends with the server's own time-out message.
        options.statementTimeout = limits.timeout * 3 / 4;
        auto snapshot = monitor::sampleSessions(boundedVersionedExec(db, limits), options);
        if (!snapshot) return platform::sys::Result<monitor::Snapshot>::failure(db.masked(snapshot.error()));
        if (!withDisk) return snapshot;
        // The disk figures cost more and come less often, with a time-out of their own. They
        // can be held up where the sessions are not (a size waits for a table another session
        // has locked): the sessions then still come, saying what became of the figures.
        StatementLimits diskLimits = limits;
        if (limits.diskTimeout.count() > 0) diskLimits.timeout = limits.diskTimeout;
        options.statementTimeout = diskLimits.timeout * 3 / 4;
        auto disk = monitor::sampleDisk(boundedVersionedExec(db, diskLimits), options, snapshot.value());
        if (!disk) snapshot.value().diskGivenUp = db.masked(disk.error());
        return snapshot;
    };
}

RequestFunction poolRequests(database::Database& db) {
    return [&db](const BackendRequest& request, StatementLimits limits) -> platform::sys::Result<bool> {
        const auto signal =
            request.kind == BackendRequestKind::Cancel ? monitor::Signal::cancel : monitor::Signal::terminate;
        auto outcome = monitor::signalBackend(boundedExec(db, limits), signal, request.pid);
        if (!outcome) return platform::sys::Result<bool>::failure(db.masked(outcome.error()));
        return outcome;
    };
}

}  // namespace quillmoor::live
