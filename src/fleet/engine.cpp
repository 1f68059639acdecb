// Sampling many servers from one thread: each server's attempt with its own deadline, a bound
// on connection attempts in flight, and back-off for servers that keep failing.
#include "fleet/engine.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quillmoor::fleet {

Engine::Engine(std::vector<std::unique_ptr<Channel>> channels, std::string sql, EngineOptions options)
    : sql_(std::move(sql)), options_(options) {
    slots_.reserve(channels.size());
    for (auto& channel : channels) {
        Slot slot;
        slot.channel = std::move(channel);
        slots_.push_back(std::move(slot));  // every server is due at once (time zero)
    }
}

std::chrono::milliseconds Engine::delayAfter(int failures) const {
    // The first failure is retried on the next interval as usual; each further one doubles the
    // wait, up to the cap, so that a server that is down costs less and less.
    auto delay = options_.interval;
    for (int i = 1; i < failures && delay < options_.maxBackoff; ++i) delay *= 2;
    return std::min(delay, std::max(options_.maxBackoff, options_.interval));
}

std::size_t Engine::connecting() const {
    return static_cast<std::size_t>(std::count_if(
        slots_.begin(), slots_.end(), [](const Slot& s) { return s.phase == Phase::Connecting; }));
}

void Engine::tick(Clock::time_point now) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        Slot& slot = slots_[i];
        if (slot.phase == Phase::Idle || now < slot.deadline) continue;
        Outcome outcome;
        outcome.error = "timed out after " + std::to_string(options_.timeout.count()) + " ms";
        outcome.timedOut = true;
        outcome.whileConnecting = slot.phase == Phase::Connecting;
        // The server's own statement time-out ends a statement left running; nothing waits for it.
        slot.channel->close();
        finish(i, std::move(outcome), now, false);
    }
    std::vector<std::size_t> due;
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].phase == Phase::Idle && slots_[i].due <= now) due.push_back(i);
    std::stable_sort(due.begin(), due.end(),
                     [this](std::size_t a, std::size_t b) { return slots_[a].due < slots_[b].due; });
    std::size_t inFlight = connecting();
    for (std::size_t i : due) {
        // A server still connected needs no connection attempt and so never waits for one.
        if (slots_[i].channel->connected()) {
            start(i, now);
        } else if (inFlight < options_.maxConnecting) {
            ++inFlight;
            start(i, now);
        }
    }
}

void Engine::start(std::size_t server, Clock::time_point now) {
    Slot& slot = slots_[server];
    slot.started = now;
    slot.deadline = now + options_.timeout;
    slot.reused = slot.channel->connected();
    if (slot.reused) {
        slot.phase = Phase::Querying;
        afterStep(server, slot.channel->send(sql_), now);
    } else {
        slot.phase = Phase::Connecting;
        afterStep(server, slot.channel->connect(), now);
    }
}

void Engine::afterStep(std::size_t server, Channel::Step step, Clock::time_point now) {
    Slot& slot = slots_[server];
    switch (step) {
        case Channel::Step::Waiting:
            return;
        case Channel::Step::Connected:
            slot.phase = Phase::Querying;
            afterStep(server, slot.channel->send(sql_), now);
            return;
        case Channel::Step::Done: {
            Outcome outcome;
            auto result = slot.channel->outcome();
            const bool ok = result.ok();
            if (ok)
                outcome.result.emplace(std::move(result).value());
            else
                outcome.error = result.error();
            finish(server, std::move(outcome), now, ok);
            return;
        }
        case Channel::Step::Failed: {
            // A kept connection the server has since closed (a restart, an idle time-out) is
            // found out only when used: the attempt goes on with a fresh one.
            if (slot.phase == Phase::Querying && slot.reused && connecting() < options_.maxConnecting) {
                slot.reused = false;
                slot.phase = Phase::Connecting;
                afterStep(server, slot.channel->connect(), now);
                return;
            }
            Outcome outcome;
            outcome.error = slot.channel->error();
            outcome.whileConnecting = slot.phase == Phase::Connecting;
            finish(server, std::move(outcome), now, false);
            return;
        }
    }
}

void Engine::finish(std::size_t server, Outcome outcome, Clock::time_point now, bool ok) {
    Slot& slot = slots_[server];
    slot.phase = Phase::Idle;
    slot.failures = ok ? 0 : slot.failures + 1;
    // Paced from the attempt's start, so that a server's samples keep to the interval however
    // long each took.
    slot.due = std::max(slot.started + delayAfter(slot.failures), now);
    outcome.server = server;
    outcome.took = std::chrono::duration_cast<std::chrono::microseconds>(now - slot.started);
    outcome.nextAttempt = slot.due;
    outcomes_.push_back(std::move(outcome));
}

void Engine::ready(std::size_t server, Clock::time_point now) {
    Slot& slot = slots_[server];
    if (slot.phase == Phase::Idle) return;
    afterStep(server, slot.channel->advance(), now);
}

std::vector<Watch> Engine::watches() const {
    std::vector<Watch> list;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const Slot& slot = slots_[i];
        if (slot.phase == Phase::Idle) continue;
        const int fd = slot.channel->socket();
        if (fd >= 0) list.push_back(Watch{i, fd, slot.channel->events()});
    }
    return list;
}

std::optional<Clock::time_point> Engine::nextWake() const {
    std::optional<Clock::time_point> next;
    const bool roomToConnect = connecting() < options_.maxConnecting;
    for (const Slot& slot : slots_) {
        std::optional<Clock::time_point> at;
        if (slot.phase != Phase::Idle) at = slot.deadline;
        // A due server waiting for room to connect is woken by an attempt ending, not by time.
        else if (roomToConnect || slot.channel->connected())
            at = slot.due;
        if (at && (!next || *at < *next)) next = at;
    }
    return next;
}

std::vector<Outcome> Engine::takeOutcomes() { return std::exchange(outcomes_, {}); }

void Engine::nudge(Clock::time_point now) {
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].phase != Phase::Idle && slots_[i].channel->socket() < 0) ready(i, now);
}

bool Engine::pollOnce(std::chrono::milliseconds maxWait, int wakeFd, int nudgeFd) {
    const auto list = watches();
    std::vector<pollfd> fds;
    fds.reserve(list.size() + 2);
    for (const Watch& w : list) fds.push_back(pollfd{w.fd, w.events, 0});
    fds.push_back(pollfd{wakeFd, POLLIN, 0});  // a negative descriptor is left out by poll
    fds.push_back(pollfd{nudgeFd, POLLIN, 0});
    auto wait = maxWait;
    if (const auto next = nextWake()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
        wait = std::clamp(left, std::chrono::milliseconds(0), maxWait);
    }
    const int rc = ::poll(fds.data(), fds.size(), static_cast<int>(wait.count()));
    bool woken = false;
    if (rc > 0) {
        const auto now = Clock::now();
        for (std::size_t i = 0; i < list.size(); ++i)
            if (fds[i].revents != 0) ready(list[i].server, now);
        woken = wakeFd >= 0 && (fds[list.size()].revents & (POLLIN | POLLHUP)) != 0;
        if (nudgeFd >= 0 && (fds[list.size() + 1].revents & POLLIN) != 0) {
            char bytes[64];
            while (::read(nudgeFd, bytes, sizeof bytes) > 0) {
            }
            nudge(now);
        }
    }
    tick(Clock::now());
    return woken;
}

}  // namespace quillmoor::fleet
