// Copying a recording into PostgreSQL on a thread of its own, woken after each commit.
#include "record/pg_shipper.hpp"

namespace quillmoor::record {

namespace {
// A round that takes longer is given up and tried again; the server is then in trouble anyway.
constexpr std::chrono::seconds kRoundTimeout{30};
}  // namespace

PgShipper::PgShipper(std::unique_ptr<PgCopier> copier, std::chrono::milliseconds retry)
    : copier_(std::move(copier)), retry_(retry) {
    if (auto made = platform::sys::makePipe()) stop_ = std::move(made).value();
    thread_ = std::thread([this] { run(); });
}

PgShipper::~PgShipper() {
    {
        std::unique_lock lock(mutex_);
        closing_ = true;
        changed_.notify_all();
        if (!changed_.wait_for(lock, kClosingWait, [this] { return finished_; }) && stop_.write.valid())
            platform::sys::sendWakeUp(stop_.write.get());
    }
    thread_.join();
}

void PgShipper::wake() {
    std::lock_guard lock(mutex_);
    ++requested_;
    changed_.notify_all();
}

std::optional<PgShipper::Notice> PgShipper::takeNotice() {
    std::lock_guard lock(mutex_);
    return std::exchange(notice_, std::nullopt);
}

std::optional<PgShipper::Notice> PgShipper::waitNotice(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [this] { return notice_.has_value(); });
    return std::exchange(notice_, std::nullopt);
}

bool PgShipper::settle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    const std::uint64_t wanted = requested_;
    return changed_.wait_for(lock, timeout, [&] { return served_ >= wanted; });
}

void PgShipper::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto due = [this] {
            return requested_ > served_ && (!retryAt_ || std::chrono::steady_clock::now() >= *retryAt_);
        };
        if (retryAt_)
            changed_.wait_until(lock, *retryAt_, [&] { return closing_ || due(); });
        else
            changed_.wait(lock, [&] { return closing_ || due(); });
        // Closing: one last round for what the recorder committed last, unless the server was
        // failing already, which would only hold the program up.
        const bool last = closing_;
        if (last && (failing_ || requested_ == served_)) break;
        if (!last && !due()) continue;
        const std::uint64_t target = requested_;
        lock.unlock();
        const platform::pg::ExecLimits limits{
            last ? std::chrono::duration_cast<std::chrono::milliseconds>(kClosingWait)
                 : std::chrono::milliseconds(kRoundTimeout),
            stop_.read.valid() ? stop_.read.get() : -1};
        auto round = copier_->copy(limits);
        while (round && round.value().more) round = copier_->copy(limits);
        lock.lock();
        if (round) {
            served_ = target;
            retryAt_.reset();
            if (failing_) notice_ = Notice{"copying the recording to " + describe() + " again", false};
            failing_ = false;
        } else {
            retryAt_ = std::chrono::steady_clock::now() + retry_;
            if (!failing_)
                notice_ = Notice{"not copying the recording to " + describe() + ": " + round.error() +
                                     " (the file keeps it; trying again)",
                                 true};
            failing_ = true;
        }
        changed_.notify_all();
        if (last) break;
    }
    finished_ = true;
    changed_.notify_all();
}

}  // namespace quillmoor::record
