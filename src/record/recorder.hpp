// Writing every sample of a live view into a recording file: SQLite in WAL mode, committed in
// small batches by the sampling side, query texts once each, session rows only when changed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "monitor/snapshot.hpp"
#include "platform/sys/result.hpp"
#include "record/dictionary.hpp"
#include "record/figures_writer.hpp"
#include "record/sqlite.hpp"

namespace quillmoor::record {

/// What a recording says it is of; never a password.
struct RecordingTarget {
    std::string host, database, user;
};

/// One recording file being written. add() is called by one thread (the sampler's); notice()
/// may be called from any.
class Recorder {
public:
    /// Creates `path` (which must not exist yet) readable and writable by the user alone, with
    /// the schema; the error says why not.
    static platform::sys::Result<std::unique_ptr<Recorder>> create(
        const std::string& path, const RecordingTarget& target,
        std::chrono::milliseconds batch = std::chrono::seconds(2));
    /// Commits what is pending.
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    /// Records one sample; commits unless the last commit is more recent than the batch time
    /// (so the first sample is committed at once). A write that
    /// fails (a full disk, a file too large) stops the recording for good: what was committed
    /// stays readable, and notice() says why.
    void add(const monitor::Snapshot& snapshot);
    /// Commits what is pending now.
    void flush();
    /// Called after each batch is committed, on the thread that committed it; it must not wait.
    void onCommit(std::function<void()> committed) { committed_ = std::move(committed); }
    /// True until a write failed.
    bool recording() const;
    /// Why the recording stopped, once; nothing while it goes on or after it was taken.
    std::optional<std::string> takeNotice();
    const std::string& path() const { return path_; }

private:
    struct SessionRow {
        std::string user, database, application, client, state, waitType, waitEvent, blockedBy;
        std::optional<double> startedAt;
        std::int64_t query = 0;
        bool shortened = false, cutByServer = false;
        std::optional<std::int64_t> backendStart, userId;
        std::string backendType;
        std::optional<std::int64_t> clientPort, leaderPid;
        bool operator==(const SessionRow&) const = default;
        /// The same but for its statement: the text, its flags and its start.
        bool sameButStatement(const SessionRow& o) const;
    };

    Recorder(std::string path, DatabaseHandle db, std::chrono::milliseconds batch);
    bool prepare();
    bool write(const monitor::Snapshot& s);
    bool writeSession(std::int64_t sample, std::int64_t pid, const SessionRow& row);
    void fail(const std::string& why);

    std::string path_;
    DatabaseHandle db_;
    std::chrono::milliseconds batch_;
    std::optional<std::chrono::steady_clock::time_point> batchStarted_, lastCommit_;
    std::unique_ptr<Statement> sample_, user_, session_, sessionQuery_, end_, database_, table_;
    std::unique_ptr<Dictionary> texts_, names_;
    std::unique_ptr<FiguresWriter> figures_;
    std::map<std::int64_t, SessionRow> sessions_;  // pid to its last row written
    std::vector<monitor::UserStates> users_;
    bool usersWritten_ = false;
    std::function<void()> committed_;

    mutable std::mutex mutex_;
    bool stopped_ = false;
    std::optional<std::string> notice_;
};

}  // namespace quillmoor::record
