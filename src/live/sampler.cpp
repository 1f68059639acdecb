// The live view's sampling thread: snapshots on the interval, backend requests, handed over
// through a one-slot mailbox and a wake-up byte, so the terminal's loop never waits on a server.
#include "live/sampler.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quillmoor::live {

namespace {

using Clock = std::chrono::steady_clock;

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

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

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

Sampler::Sampler(SampleFunction sample, RequestFunction request)
    : sample_(std::move(sample)), request_(std::move(request)) {}

Sampler::~Sampler() {
    stop();
    closeFd(wakeRead_);
    closeFd(wakeWrite_);
    closeFd(cancelRead_);
    closeFd(cancelWrite_);
}

platform::sys::Result<bool> Sampler::start(int intervalSeconds, bool diskShown) {
    using R = platform::sys::Result<bool>;
    int wake[2], cancel[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return R::failure(std::string("pipe: ") + std::strerror(errno));
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    if (::pipe2(cancel, O_CLOEXEC | O_NONBLOCK) != 0) return R::failure(std::string("pipe: ") + std::strerror(errno));
    cancelRead_ = cancel[0];
    cancelWrite_ = cancel[1];
    {
        std::lock_guard lock(mutex_);
        interval_ = std::clamp(intervalSeconds, kMinInterval, kMaxInterval);
        diskShown_ = diskShown;
        now_ = true;
    }
    SignalsBlockedForNewThreads blocked;
    thread_ = std::thread([this] { run(); });
    return R::success(true);
}

void Sampler::wake() {
    // A byte already waiting says the same; a full pipe loses nothing.
    const ssize_t written = ::write(wakeWrite_, "s", 1);
    (void)written;
}

SamplerMail Sampler::take() {
    char buf[64];
    while (::read(wakeRead_, buf, sizeof buf) > 0) {
    }
    std::lock_guard lock(mutex_);
    SamplerMail mail;
    mail.sample = std::move(mail_.sample);
    mail.requests = std::move(mail_.requests);
    mail_.sample.reset();
    mail_.requests.clear();
    mail.sampling = mail_.sampling;
    if (!paused_ || now_ || !queued_.empty()) mail.nextSample = now_ || !queued_.empty() ? Clock::now() : due_;
    return mail;
}

void Sampler::setInterval(int seconds) {
    std::lock_guard lock(mutex_);
    const int interval = std::clamp(seconds, kMinInterval, kMaxInterval);
    // The next sample keeps its start but moves with the new interval.
    due_ += std::chrono::seconds(interval - interval_);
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
    std::lock_guard lock(mutex_);
    if (shown && !diskShown_) {
        now_ = true;  // the tab opens with its figures, not a wait
        diskDue_ = {};
    }
    diskShown_ = shown;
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
    const ssize_t written = ::write(cancelWrite_, "x", 1);
    (void)written;
    thread_.join();
}

void Sampler::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const bool due = !paused_ && Clock::now() >= due_;
        if (!now_ && !due && queued_.empty()) {
            if (paused_)
                changed_.wait(lock);
            else
                changed_.wait_until(lock, due_);
            continue;
        }
        const StatementLimits limits{statementTimeout(interval_), cancelRead_,
                                     diskStatementTimeout(interval_)};
        if (!queued_.empty()) {
            BackendRequest next = queued_.front();
            queued_.erase(queued_.begin());
            lock.unlock();
            auto outcome = request_(next, limits);
            lock.lock();
            mail_.requests.emplace_back(std::move(next), std::move(outcome));
            now_ = true;  // the table shows what the request changed straight away
            wake();
            continue;
        }
        const bool withDisk = diskOnce_ || ((diskShown_ || !diskHad_) && Clock::now() >= diskDue_);
        diskOnce_ = false;
        if (withDisk) diskDue_ = Clock::now() + diskPeriod(interval_);
        now_ = false;
        mail_.sampling = true;
        lock.unlock();
        auto outcome = sample_(withDisk, limits);
        lock.lock();
        mail_.sampling = false;
        if (outcome && outcome.value().databases) diskHad_ = true;
        mail_.sample = std::move(outcome);
        due_ = Clock::now() + std::chrono::seconds(interval_);
        wake();
    }
}

}  // namespace quillmoor::live
