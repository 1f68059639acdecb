// Copying a recording into PostgreSQL on a thread of its own, woken after each batch the
// recorder commits, so that neither the sampler nor the screen ever waits on that server.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/sys/fd.hpp"
#include "record/pg_copier.hpp"

namespace quillmoor::record {

/// Runs a copier's rounds. A round that fails is tried again after `retry`, with whatever was
/// committed meanwhile; the recording file keeps every row until then.
class PgShipper {
public:
    explicit PgShipper(std::unique_ptr<PgCopier> copier,
                       std::chrono::milliseconds retry = std::chrono::seconds(15));
    /// Gives the rows committed last up to kClosingWait to reach the database (none when it is
    /// failing), then stops.
    ~PgShipper();
    PgShipper(const PgShipper&) = delete;
    PgShipper& operator=(const PgShipper&) = delete;

    /// Says that the file has a new commit; returns at once, from any thread.
    void wake();

    /// What the status line should say, once each: the copy failed (an error, the password
    /// masked; said when it starts failing, not at every try) or works again after failing.
    struct Notice {
        std::string text;
        bool error = false;
    };
    std::optional<Notice> takeNotice();
    /// Waits up to `timeout` for a notice and takes it.
    std::optional<Notice> waitNotice(std::chrono::milliseconds timeout);
    /// Waits up to `timeout` until every commit announced before the call is in the database;
    /// false when it is not by then.
    bool settle(std::chrono::milliseconds timeout);

    /// The destination as messages name it (no password).
    const std::string& describe() const { return copier_->destination().describe(); }

    /// How long closing waits for the last round.
    static constexpr std::chrono::seconds kClosingWait{3};

private:
    void run();

    std::unique_ptr<PgCopier> copier_;
    const std::chrono::milliseconds retry_;
    platform::sys::Pipe stop_;  // written when closing has waited long enough

    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t requested_ = 0, served_ = 0;
    std::optional<std::chrono::steady_clock::time_point> retryAt_;
    bool failing_ = false, closing_ = false, finished_ = false;
    std::optional<Notice> notice_;
    std::thread thread_;
};

}  // namespace quillmoor::record
