// Where the live view's samples and backend requests come from: the monitor's statements run
// through the handle's pool, each bounded in time and abandoned when the view closes.
#include "live/source.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "database/database.hpp"
#include "monitor/actions.hpp"
#include "monitor/format.hpp"
#include "monitor/locks.hpp"
#include "monitor/process_usage.hpp"
#include "monitor/sampler.hpp"
#include "monitor/tab_figures.hpp"

namespace quillmoor::live {

namespace {

// The error as it may be shown: its kind kept, the password masked.
platform::sys::Error masked(const database::Database& db, platform::sys::Error error) {
    error.text = db.masked(std::move(error.text));
    return error;
}

// The sampling statements are the same at every refresh: `keepPlans` has the server plan each
// once per connection instead of every time.
monitor::Exec boundedExec(database::Database& db, StatementLimits limits, bool keepPlans = false) {
    return [&db, limits, keepPlans](std::string_view sql) {
        return db.conn().exec(sql, platform::pg::ExecLimits{limits.timeout, limits.cancelFd, keepPlans});
    };
}

// Each statement's text is chosen for the server of the connection it gets.
monitor::VersionedExec boundedVersionedExec(database::Database& db, StatementLimits limits,
                                            bool keepPlans = false) {
    return [&db, limits, keepPlans](const monitor::StatementFor& statement) {
        return db.conn().exec(statement,
                              platform::pg::ExecLimits{limits.timeout, limits.cancelFd, keepPlans});
    };
}

// The locks one session holds and awaits, a line each; none when they could not be read.
std::optional<std::string> lockLines(const monitor::VersionedExec& exec, std::int64_t pid,
                                     std::chrono::milliseconds timeout) {
    // The version is the one the connection reported: no round trip to ask it.
    auto locks = monitor::sampleLocks(exec, pid, timeout * 3 / 4);
    if (!locks) return std::nullopt;
    std::string out;
    for (const auto& lock : locks.value()) {
        out += (lock.granted ? "  holds  " : "  awaits ") + lock.mode + " " + lock.object;
        if (!lock.granted && lock.waitingSeconds)
            out += " for " + monitor::formatDuration(*lock.waitingSeconds);
        out += "\n";
    }
    return out;
}

// Finds the server's processes on this machine once, from a pid the server itself gives.
class LocalProcesses {
public:
    explicit LocalProcesses(bool local) : local_(local) {}

    std::shared_ptr<const monitor::UsageReading> read(const monitor::Exec& exec, const monitor::Snapshot& s) {
        if (!local_) return nullptr;
        if (!postmaster_) {
            auto own = exec("SELECT pg_backend_pid()::int8");
            if (!own || own.value().rowCount() != 1) return nullptr;
            auto pid = own.value().integer(0, 0);
            if (!pid) return nullptr;
            postmaster_ = table_.postmasterOf(pid.value());
            // Not this machine's server after all (a container, another namespace): never again.
            if (!postmaster_) {
                local_ = false;
                return nullptr;
            }
        }
        std::vector<std::int64_t> pids;
        for (const auto& b : s.backends) pids.push_back(b.pid);
        const auto now =
            std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        auto reading = monitor::readUsage(table_, *postmaster_, pids, now);
        // The postmaster gone (a restart) is found again next time.
        if (!table_.read(*postmaster_)) postmaster_.reset();
        return std::make_shared<const monitor::UsageReading>(std::move(reading));
    }

private:
    bool local_;
    monitor::ProcessTable table_;
    std::optional<std::int64_t> postmaster_;
};

}  // namespace

SampleFunction poolSampler(database::Database& db, const std::string& host) {
    // The version and extension facts the other tabs' statements need are asked once.
    auto reader = std::make_shared<monitor::TabFigureReader>();
    auto processes = std::make_shared<LocalProcesses>(monitor::hostIsLocal(host));
    // Called from the sampling thread only, one sample after another.
    std::optional<std::chrono::steady_clock::time_point> sizeRead;
    return [&db, reader, processes, sizeRead](
               const monitor::Wanted& wanted,
               StatementLimits limits) mutable -> platform::sys::Result<monitor::Snapshot> {
        const bool withDisk = wanted.disk;
        monitor::SampleOptions options;
        options.withDatabaseSize = monitor::databaseSizeDue(sizeRead, std::chrono::steady_clock::now());
        // The server gives up a little before the client stops waiting, so that a slow
        // statement usually ends with the server's own time-out message.
        options.statementTimeout = limits.timeout * 3 / 4;
        auto snapshot = monitor::sampleSessions(boundedVersionedExec(db, limits, true), options);
        if (!snapshot) return platform::sys::Result<monitor::Snapshot>::failure(masked(db, snapshot.fault()));
        if (snapshot.value().server.databaseBytesSampled) sizeRead = std::chrono::steady_clock::now();
        snapshot.value().usage = processes->read(boundedExec(db, limits), snapshot.value());
        if (withDisk) {
            // The disk figures cost more and come less often, with a time-out of their own. They
            // can be held up where the sessions are not (a size waits for a table another
            // session has locked): the sessions then still come, saying what became of them.
            StatementLimits diskLimits = limits;
            if (limits.diskTimeout.count() > 0) diskLimits.timeout = limits.diskTimeout;
            monitor::SampleOptions diskOptions = options;
            diskOptions.statementTimeout = diskLimits.timeout * 3 / 4;
            auto disk = monitor::sampleDisk(boundedVersionedExec(db, diskLimits, true), diskOptions,
                                            snapshot.value());
            if (!disk) snapshot.value().diskGivenUp = db.masked(disk.error());
        }
        if (wanted.any()) {
            auto figures = reader->read(boundedExec(db, limits, true), wanted, options.statementTimeout,
                                        snapshot.value().server.versionNum);
            // A statement that lost its connection can carry the client's text, password and all.
            for (auto& error : figures.errors) error = db.masked(error);
            figures.statementsNote = db.masked(figures.statementsNote);
            snapshot.value().tabs = std::make_shared<const monitor::TabFigures>(std::move(figures));
        }
        return snapshot;
    };
}

RequestFunction poolRequests(database::Database& db) {
    return [&db](const BackendRequest& request,
                 StatementLimits limits) -> platform::sys::Result<RequestOutcome> {
        using R = platform::sys::Result<RequestOutcome>;
        const monitor::BackendIdentity backend{request.pid, request.startedMicros, request.userId};
        if (request.kind == BackendRequestKind::QueryText) {
            auto text = monitor::fetchQueryText(boundedExec(db, limits), backend);
            if (!text) return R::failure(masked(db, text.fault()));
            RequestOutcome outcome{text.value().has_value(), {}, std::move(text).value()};
            // The locks come after the identity check above; a box without them still shows.
            if (outcome.text)
                outcome.locks = lockLines(boundedVersionedExec(db, limits), request.pid, limits.timeout);
            return R::success(std::move(outcome));
        }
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
        auto outcome = monitor::signalBackend(keepingNotices, signal, backend);
        if (!outcome) return R::failure(masked(db, outcome.fault()));
        return R::success({outcome.value(), std::move(notices), std::nullopt});
    };
}

}  // namespace quillmoor::live
