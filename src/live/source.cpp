// Where the live view's samples and backend requests come from: the monitor's statements run
// through the handle's pool, each bounded in time and abandoned when the view closes.
#include "live/source.hpp"

#include "database/database.hpp"
#include "monitor/actions.hpp"
#include "monitor/sampler.hpp"

namespace quillmoor::live {

namespace {

// The error as it may be shown: its kind kept, the password masked.
platform::sys::Error masked(const database::Database& db, platform::sys::Error error) {
    error.text = db.masked(std::move(error.text));
    return error;
}

monitor::Exec boundedExec(database::Database& db, StatementLimits limits) {
    return [&db, limits](std::string_view sql) {
        return db.conn().exec(sql, platform::pg::ExecLimits{limits.timeout, limits.cancelFd});
    };
}

}  // namespace

SampleFunction poolSampler(database::Database& db) {
    return [&db](bool withDisk, StatementLimits limits) -> platform::sys::Result<monitor::Snapshot> {
        monitor::SampleOptions options;
        // The server gives up a little before the client stops waiting, so that a slow
        // statement usually ends with the server's own time-out message.
        options.statementTimeout = limits.timeout * 3 / 4;
        auto snapshot = monitor::takeSnapshot(boundedExec(db, limits), withDisk, options);
        // Disk figures can be held up where the sessions are not (a size waits for a table
        // another session has locked): the sessions then still come, without them.
        if (!snapshot && withDisk) {
            auto sessionsOnly = monitor::takeSnapshot(boundedExec(db, limits), false, options);
            if (sessionsOnly) return sessionsOnly;
        }
        if (!snapshot) return platform::sys::Result<monitor::Snapshot>::failure(masked(db, snapshot.fault()));
        return snapshot;
    };
}

RequestFunction poolRequests(database::Database& db) {
    return [&db](const BackendRequest& request,
                 StatementLimits limits) -> platform::sys::Result<RequestOutcome> {
        const auto signal =
            request.kind == BackendRequestKind::Cancel ? monitor::Signal::cancel : monitor::Signal::terminate;
        std::vector<std::string> notices;
        const monitor::Exec bounded = boundedExec(db, limits);
        const monitor::Exec keepingNotices = [&bounded, &notices](std::string_view sql) {
            auto result = bounded(sql);
            if (!result) return result;
            // Only warnings say something about the request; a database set to send its debug
            // messages would bury them.
            for (const auto& notice : result.value().notices())
                if (notice.severity == "WARNING") notices.push_back(notice.text);
            return result;
        };
        auto outcome = monitor::signalBackend(keepingNotices, signal, request.pid);
        if (!outcome) return platform::sys::Result<RequestOutcome>::failure(masked(db, outcome.fault()));
        return platform::sys::Result<RequestOutcome>::success({outcome.value(), std::move(notices)});
    };
}

}  // namespace quillmoor::live
