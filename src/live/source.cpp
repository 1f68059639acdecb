// Where the live view's samples and backend requests come from: the monitor's statements run
// through the handle's pool, each bounded in time and abandoned when the view closes.
#include "live/source.hpp"

#include <chrono>
#include <optional>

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

}  // namespace

SampleFunction poolSampler(database::Database& db) {
    // Called from the sampling thread only, one sample after another.
    std::optional<std::chrono::steady_clock::time_point> sizeRead;
    return [&db, sizeRead](bool withDisk,
                           StatementLimits limits) mutable -> platform::sys::Result<monitor::Snapshot> {
        monitor::SampleOptions options;
        options.withDatabaseSize = monitor::databaseSizeDue(sizeRead, std::chrono::steady_clock::now());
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
        if (!snapshot) return platform::sys::Result<monitor::Snapshot>::failure(db.masked(snapshot.error()));
        if (snapshot.value().server.databaseBytesSampled) sizeRead = std::chrono::steady_clock::now();
        return snapshot;
    };
}

RequestFunction poolRequests(database::Database& db) {
    return
        [&db](const BackendRequest& request, StatementLimits limits) -> platform::sys::Result<BackendReply> {
            using R = platform::sys::Result<BackendReply>;
            const monitor::BackendIdentity backend{request.pid, request.startedMicros, request.userId};
            if (request.kind == BackendRequestKind::QueryText) {
                auto text = monitor::fetchQueryText(boundedExec(db, limits), backend);
                if (!text) return R::failure(db.masked(text.error()));
                return R::success(BackendReply{text.value().has_value(), text.value().value_or("")});
            }
            const auto signal = request.kind == BackendRequestKind::Cancel ? monitor::Signal::cancel
                                                                           : monitor::Signal::terminate;
            auto outcome = monitor::signalBackend(boundedExec(db, limits), signal, backend);
            if (!outcome) return R::failure(db.masked(outcome.error()));
            return R::success(BackendReply{outcome.value(), ""});
        };
}

}  // namespace quillmoor::live
