// The fleet's sampling thread: one engine over every server's connection, its outcomes kept on
// the board and handed to the terminal's loop through a lock and a wake-up byte.
#include "fleet/sampler.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "fleet/statement.hpp"
#include "platform/pg/libpq.hpp"

namespace quillmoor::fleet {
namespace {

// The rows keep the targets' order and take in unreadable profiles too, so a board row has the
// same index as its target, and each secret sits at the index of its row.
Board boardFor(const std::vector<FleetTarget>& targets) {
    std::vector<ServerRow> rows;
    std::vector<std::string> secrets;
    for (const FleetTarget& t : targets) {
        ServerRow row;
        row.name = t.name;
        row.host = t.host;
        if (t.unreadable) {
            row.state = ServerState::Unreadable;
            row.reason = *t.unreadable;
        }
        rows.push_back(std::move(row));
        secrets.push_back(t.secret);
    }
    return Board(std::move(rows), std::move(secrets));
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

EngineOptions optionsForInterval(std::chrono::seconds interval) {
    EngineOptions options;
    options.interval = interval;
    // Multiplying before dividing, in whole milliseconds, keeps the fraction: 5 s becomes 5000 * 4
    // / 5 = 4000 ms.
    options.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(interval) * 4 / 5;
    return options;
}

FleetSampler::FleetSampler(std::vector<FleetTarget> targets, EngineOptions options)
    : targets_(std::move(targets)), options_(options), board_(boardFor(targets_)) {}

FleetSampler::~FleetSampler() {
    // The thread uses the pipes until it is joined, so it has to end before they are closed.
    stop();
    for (int* fd : {&wakeRead_, &wakeWrite_, &stopRead_, &stopWrite_}) closeFd(*fd);
}

platform::sys::Result<bool> FleetSampler::start() {
    using R = platform::sys::Result<bool>;
    auto lib = platform::pg::libpq();
    if (!lib) return R::failure(lib.error());
    int wake[2], halt[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return R::failure("cannot make the fleet's wake-up pipe");
    if (::pipe2(halt, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(wake[0]);
        ::close(wake[1]);
        return R::failure("cannot make the fleet's stop pipe");
    }
    // The members are set only once both pipes exist, so a failed start leaves them at -1.
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    stopRead_ = halt[0];
    stopWrite_ = halt[1];
    std::vector<std::unique_ptr<Channel>> channels;
    for (std::size_t i = 0; i < targets_.size(); ++i) {
        // An unreadable profile gets no channel, so the engine's numbering can fall behind the
        // rows'. With the second of three targets unreadable, rowOf_ is {0, 2}, and the engine's
        // server 1 is row 2.
        if (targets_[i].unreadable) continue;
        channels.push_back(connectionChannel(*lib.value(), targets_[i].settings, &resolver_));
        rowOf_.push_back(i);
    }
    // The server gives up on the statement a little before the engine stops waiting for it.
    engine_ =
        std::make_unique<Engine>(std::move(channels), fleetStatement(options_.timeout * 3 / 4), options_);
    // Started last: run() uses the engine, rowOf_ and the pipes without a lock, so they must be
    // complete by now.
    thread_ = std::thread([this] { run(); });
    return R::success(true);
}

void FleetSampler::run() {
    engine_->tick(Clock::now());
    for (;;) {
        bool changed = false;
        for (Outcome& outcome : engine_->takeOutcomes()) {
            const std::size_t row = rowOf_[outcome.server];
            std::lock_guard lock(mutex_);
            if (auto t = board_.record(row, std::move(outcome)))
                transitions_.emplace_back(board_.rows()[row], *t);
            changed = true;
        }
        // One byte covers the whole batch. The pipe does not block, and a write that fails because
        // it is full loses nothing, since the reader already has bytes waiting.
        if (changed) (void)!::write(wakeWrite_, "x", 1);
        if (engine_->pollOnce(std::chrono::milliseconds(1000), stopRead_, resolver_.fd())) return;
    }
}

void FleetSampler::drainWake() {
    char drain[64];
    while (wakeRead_ >= 0 && ::read(wakeRead_, drain, sizeof drain) > 0) {
    }
}

std::vector<ServerRow> FleetSampler::rows() {
    // Draining comes before the copy: an outcome recorded after the copy then still has its byte
    // to wake the reader. The other way round, that byte could be swallowed with the change
    // unseen.
    drainWake();
    std::lock_guard lock(mutex_);
    return board_.rows();
}

std::vector<std::pair<ServerRow, Transition>> FleetSampler::takeTransitions() {
    std::lock_guard lock(mutex_);
    return std::exchange(transitions_, {});
}

void FleetSampler::stop() {
    // Not joinable means never started or already joined, which lets the destructor call this
    // again.
    if (!thread_.joinable()) return;
    (void)!::write(stopWrite_, "x", 1);
    thread_.join();
    engine_.reset();  // closes every connection
}

}  // namespace quillmoor::fleet
