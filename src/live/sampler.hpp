// The live view's sampling thread: snapshots on the interval, backend requests, handed over
// through a one-slot mailbox and a wake-up byte, so the terminal's loop never waits on a server.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "live/screen/state.hpp"
#include "monitor/snapshot.hpp"
#include "monitor/tab_figures.hpp"
#include "platform/sys/clock.hpp"
#include "platform/sys/fd.hpp"
#include "platform/sys/result.hpp"

namespace quillmoor::live {

using screen::BackendRequest;
using screen::BackendRequestKind;
using screen::kDefaultInterval;
using screen::kMaxInterval;
using screen::kMinInterval;

/// How long one statement may take, and the descriptor whose readability abandons it at once.
struct StatementLimits {
    std::chrono::milliseconds timeout{1000};
    int cancelFd = -1;
    /// The disk figures' statement, when it may take longer than the others (0: `timeout`).
    std::chrono::milliseconds diskTimeout{0};
};

/// Takes one snapshot with the figures wanted besides the sessions; the error is ready to be shown.
using SampleFunction =
    std::function<platform::sys::Result<monitor::Snapshot>(const monitor::Wanted& wanted, StatementLimits)>;
/// What a cancel or terminate came to.
struct RequestOutcome {
    bool signalled = false;            ///< false: the session had gone (nothing was sent)
    std::vector<std::string> notices;  ///< what the server said besides, as it said it (not yet safe to show)
    /// For BackendRequestKind::QueryText: the whole text; nullopt when the session had gone.
    std::optional<std::string> text = std::nullopt;
    /// For BackendRequestKind::QueryText: the locks it holds and awaits, a line each, when read.
    std::optional<std::string> locks = std::nullopt;
};

/// Runs one request about a backend; the error (the server's refusal) is ready to be shown.
using RequestFunction =
    std::function<platform::sys::Result<RequestOutcome>(const BackendRequest&, StatementLimits)>;

/// The longest wait between attempts after failures that would not pass by themselves.
inline constexpr std::chrono::seconds kMaxBackoff{60};

/// The time-out of each sampling statement for a refresh interval: half the interval, never
/// more than 5 s, so that a slow server costs at most one refresh.
std::chrono::milliseconds statementTimeout(int intervalSeconds);

/// How often the disk figures are taken while they are wanted: every 10 s, or on every refresh
/// when the interval is longer. Sizes walk every file of every database, which on a big
/// cluster takes longer than a refresh may.
std::chrono::seconds diskPeriod(int intervalSeconds);

/// The time-out of the disk figures' statement: the interval, at least 2 s and at most 10 s, so
/// that it fits its own cadence and holds up at most one refresh.
std::chrono::milliseconds diskStatementTimeout(int intervalSeconds);

/// What the sampler has handed over since the last look.
struct SamplerMail {
    /// The newest sample's outcome (older ones are dropped): a snapshot or an error.
    std::optional<platform::sys::Result<monitor::Snapshot>> sample;
    /// Every finished request with its outcome, in order.
    std::vector<std::pair<BackendRequest, platform::sys::Result<RequestOutcome>>> requests;
    /// When the next sample is due; nothing while paused.
    std::optional<std::chrono::steady_clock::time_point> nextSample;
    /// True while a sample is under way.
    bool sampling = false;
    /// True while the next attempt waits longer than the interval: the last failure (a refused
    /// login, a permission, an answer that cannot be read) would only recur if retried at once.
    bool backingOff = false;
};

/// One sampling thread. Every change is made by the loop's thread; the sampler only hands over.
/// A failure that could pass by itself is retried on the interval; any other doubles the wait
/// before the next attempt (from twice the interval up to kMaxBackoff), until a sample succeeds.
class Sampler {
public:
    /// Times its samples by `clock`, which must outlive the sampler.
    Sampler(SampleFunction sample, RequestFunction request,
            const platform::sys::Clock& clock = platform::sys::steadyClock());
    /// Stops the thread at once (see stop).
    ~Sampler();
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;

    /// Makes the two pipes and starts the thread, which samples at once, with the disk figures
    /// whatever the tab (the view's first figures are what growth is measured from). The error
    /// says why not.
    platform::sys::Result<void> start(int intervalSeconds, bool diskShown);

    /// Readable whenever something has been handed over; drained by take().
    int wakeFd() const { return wake_.read.get(); }
    /// Everything handed over since the last call.
    SamplerMail take();

    void setInterval(int seconds);
    void setPaused(bool paused);
    /// Whether the disk tab shows: disk figures are sampled only then (on their own cadence,
    /// see diskPeriod), and until some sample has brought them.
    void setDiskShown(bool shown);
    /// The figures the shown tab needs besides the sessions (disk included); each is read only
    /// while wanted, and a tab that opens samples at once.
    void setWanted(const monitor::Wanted& wanted);
    /// Samples as soon as the thread is free, paused or backing off.
    void sampleNow();
    /// Queues a cancel or terminate; it runs before the next sample, which follows it at once.
    void request(BackendRequest request);

    /// Abandons any statement under way (through the cancel descriptor) and joins the thread;
    /// it never waits on the network. Later calls do nothing.
    void stop();

private:
    void run();
    void wake();

    SampleFunction sample_;
    RequestFunction request_;
    const platform::sys::Clock& clock_;
    platform::sys::Pipe wake_, cancel_;
    std::thread thread_;

    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    int interval_ = kDefaultInterval;
    bool paused_ = false;
    monitor::Wanted wanted_;
    bool diskOnce_ = true;
    bool diskHad_ = false;  ///< some sample has brought disk figures
    std::chrono::steady_clock::time_point diskDue_{};
    bool now_ = true;
    std::chrono::steady_clock::time_point due_{};
    std::chrono::seconds backoff_{0};  // zero: not backing off
    std::vector<BackendRequest> queued_;
    SamplerMail mail_;
};

}  // namespace quillmoor::live
