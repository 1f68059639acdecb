// The live view's sampling thread: snapshots on the interval, backend requests, handed over
// through a one-slot mailbox and a wake-up byte, so the terminal's loop never waits on a server.
#include "live/sampler.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/pg/retry.hpp"

namespace quillmoor::live {

namespace {

// Signals meant for the terminal's loop (resize, continue, the requests to end) must reach the
// loop's thread, so the sampler's thread blocks them; faults stay deliverable.
class SignalsBlockedForNewThreads {
public:
    SignalsBlockedForNewThreads() {
        sigset_t all;
        sigfillset(&all);
        for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) sigdelset(&all, fault);
        pthread_sigmask(SIG_BLOCK, &all, &previous_);
    }
    ~SignalsBlockedForNewThreads() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsBlockedForNewThreads(const SignalsBlockedForNewThreads&) = delete;
    SignalsBlockedForNewThreads& operator=(const SignalsBlockedForNewThreads&) = delete;

private:
    sigset_t previous_{};
};

}  // namespace

std::chrono::milliseconds statementTimeout(int intervalSeconds) {
    const auto half = std::chrono::milliseconds(std::max(intervalSeconds, kMinInterval) * 500);
    return std::min(half, std::chrono::milliseconds(5000));
}

std::chrono::seconds diskPeriod(int intervalSeconds) {
    return std::chrono::seconds(std::max(10, std::max(intervalSeconds, kMinInterval)));
}

std::chrono::milliseconds diskStatementTimeout(int intervalSeconds) {
    return std::chrono::milliseconds(std::clamp(intervalSeconds, 2, 10) * 1000);
}

Sampler::Sampler(SampleFunction sample, RequestFunction request, const platform::sys::Clock& clock)
    : sample_(std::move(sample)), request_(std::move(request)), clock_(clock) {}

Sampler::~Sampler() { stop(); }  // the thread goes before the pipes it writes close

platform::sys::Result<void> Sampler::start(int intervalSeconds, bool diskShown) {
    using R = platform::sys::Result<void>;
    auto wake = platform::sys::makePipe(O_NONBLOCK);
    if (!wake) return R::failure(wake.error());
    auto cancel = platform::sys::makePipe(O_NONBLOCK);
    if (!cancel) return R::failure(cancel.error());
    wake_ = std::move(wake).value();
    cancel_ = std::move(cancel).value();
    {
        std::lock_guard lock(mutex_);
        interval_ = std::clamp(intervalSeconds, kMinInterval, kMaxInterval);
        wanted_.disk = diskShown;
        now_ = true;
    }
    SignalsBlockedForNewThreads blocked;
    thread_ = std::thread([this] { run(); });
    return R::success();
}

void Sampler::wake() { platform::sys::sendWakeUp(wake_.write.get()); }

SamplerMail Sampler::take() {
    platform::sys::drainWakeUps(wake_.read.get());
    std::lock_guard lock(mutex_);
    SamplerMail mail;
    mail.sample = std::move(mail_.sample);
    mail.requests = std::move(mail_.requests);
    mail_.sample.reset();
    mail_.requests.clear();
    mail.sampling = mail_.sampling;
    mail.backingOff = backoff_.count() > 0;
    if (!paused_ || now_ || !queued_.empty())
        mail.nextSample = now_ || !queued_.empty() ? clock_.now() : due_;
    return mail;
}

void Sampler::setInterval(int seconds) {
    std::lock_guard lock(mutex_);
    const int interval = std::clamp(seconds, kMinInterval, kMaxInterval);
    // The next sample keeps its start but moves with the new interval; a back-off keeps its wait.
    if (backoff_.count() == 0) due_ += std::chrono::seconds(interval - interval_);
    interval_ = interval;
    changed_.notify_all();
}

void Sampler::setPaused(bool paused) {
    std::lock_guard lock(mutex_);
    if (paused_ && !paused) now_ = true;  // resuming shows fresh figures at once
    paused_ = paused;
    changed_.notify_all();
}

void Sampler::setDiskShown(bool shown) {
    monitor::Wanted wanted;
    {
        std::lock_guard lock(mutex_);
        wanted = wanted_;
    }
    wanted.disk = shown;
    setWanted(wanted);
}

void Sampler::setWanted(const monitor::Wanted& wanted) {
    std::lock_guard lock(mutex_);
    // A tab opens with its figures, not a wait.
    const bool more = (wanted.disk && !wanted_.disk) || (wanted.locks && !wanted_.locks) ||
                      (wanted.activity && !wanted_.activity) || (wanted.replication && !wanted_.replication) ||
                      (wanted.wraparound && !wanted_.wraparound);
    if (more) now_ = true;
    if (wanted.disk && !wanted_.disk) diskDue_ = {};  // its figures too, whatever their cadence
    wanted_ = wanted;
    changed_.notify_all();
}

void Sampler::sampleNow() {
    std::lock_guard lock(mutex_);
    now_ = true;
    changed_.notify_all();
}

void Sampler::request(BackendRequest request) {
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(request));
    changed_.notify_all();
}

void Sampler::stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    // The byte is never read: every statement from now on is abandoned as soon as it starts.
    platform::sys::sendWakeUp(cancel_.write.get());
    thread_.join();
}

void Sampler::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const bool due = !paused_ && clock_.now() >= due_;
        if (!now_ && !due && queued_.empty()) {
            if (paused_)
                changed_.wait(lock);
            else
                clock_.waitUntil(changed_, lock, due_);
            continue;
        }
        const StatementLimits limits{statementTimeout(interval_), cancel_.read.get(),
                                     diskStatementTimeout(interval_)};
        if (!queued_.empty()) {
            BackendRequest next = queued_.front();
            queued_.erase(queued_.begin());
            lock.unlock();
            auto outcome = request_(next, limits);
            lock.lock();
            // The table shows what a signal changed straight away; reading a text changes nothing.
            if (next.kind != BackendRequestKind::QueryText) now_ = true;
            mail_.requests.emplace_back(std::move(next), std::move(outcome));
            wake();
            continue;
        }
        monitor::Wanted wanted = wanted_;
        // The disk figures come on their own cadence while the tab shows, and until some came.
        const bool withDisk = diskOnce_ || ((wanted_.disk || !diskHad_) && clock_.now() >= diskDue_);
        wanted.disk = withDisk;
        diskOnce_ = false;
        if (withDisk) diskDue_ = clock_.now() + diskPeriod(interval_);
        now_ = false;
        mail_.sampling = true;
        wake();  // the loop shows that an attempt is under way
        lock.unlock();
        auto outcome = sample_(wanted, limits);
        lock.lock();
        mail_.sampling = false;
        if (outcome && outcome.value().databases) diskHad_ = true;
        if (outcome || platform::pg::mayPassOnRetry(outcome.fault()))
            backoff_ = std::chrono::seconds(0);
        else
            backoff_ = std::max<std::chrono::seconds>(
                std::chrono::seconds(interval_),
                std::min<std::chrono::seconds>(
                    backoff_.count() == 0 ? std::chrono::seconds(2 * interval_) : 2 * backoff_, kMaxBackoff));
        mail_.sample = std::move(outcome);
        due_ = clock_.now() + (backoff_.count() > 0 ? backoff_ : std::chrono::seconds(interval_));
        wake();
    }
}

}  // namespace quillmoor::live
