// Where the live view's samples and backend requests come from: the monitor's statements run
// through the handle's pool, each bounded in time and abandoned when the view closes.
#include "live/source.hpp"

#include <memory>

#include "database/database.hpp"
#include "monitor/actions.hpp"
#include "monitor/sampler.hpp"
#include "monitor/tab_figures.hpp"

namespace quillmoor::live {

namespace {

monitor::Exec boundedExec(database::Database& db, StatementLimits limits) {
    return [&db, limits](std::string_view sql) {
        return db.conn().exec(sql, platform::pg::ExecLimits{limits.timeout, limits.cancelFd});
    };
}

}  // namespace

SampleFunction poolSampler(database::Database& db) {
    // The version and extension facts the other tabs' statements need are asked once.
    auto reader = std::make_shared<monitor::TabFigureReader>();
    return [&db, reader](const monitor::Wanted& wanted,
                         StatementLimits limits) -> platform::sys::Result<monitor::Snapshot> {
        const bool withDisk = wanted.disk;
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
        if (!snapshot) return platform::sys::Result<monitor::Snapshot>::failure(db.masked(snapshot.error()));
        if (wanted.any()) {
            auto figures = reader->read(boundedExec(db, limits), wanted, options.statementTimeout);
            // A statement that lost its connection can carry the client's text, password and all.
            for (auto& error : figures.errors) error = db.masked(error);
            figures.statementsNote = db.masked(figures.statementsNote);
            snapshot.value().tabs = std::make_shared<const monitor::TabFigures>(std::move(figures));
        }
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
