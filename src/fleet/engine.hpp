// Sampling many servers from one thread: each server's attempt with its own deadline, a bound
// on connection attempts in flight, and back-off for servers that keep failing.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fleet/channel.hpp"
#include "platform/pg/result.hpp"

namespace quillmoor::fleet {

using Clock = std::chrono::steady_clock;

/// How the engine paces its servers.
struct EngineOptions {
    std::chrono::milliseconds interval{5000};  ///< between the starts of one server's samples
    /// The most one attempt may take, connecting included; keep it under the interval.
    std::chrono::milliseconds timeout{4000};
    std::size_t maxConnecting = 32;               ///< connection attempts in flight at once
    std::chrono::milliseconds maxBackoff{60000};  ///< the longest wait before retrying a server
};

/// How one attempt on one server ended.
struct Outcome {
    std::size_t server = 0;
    std::optional<platform::pg::QueryResult> result;  ///< set when the statement came back
    std::string error;                                ///< otherwise why not
    bool timedOut = false;                            ///< the attempt ran out of time
    bool whileConnecting = false;                     ///< it failed before the statement was sent
    std::chrono::microseconds took{0};                ///< from the attempt's start
    Clock::time_point nextAttempt{};                  ///< when this server is tried again
};

/// One descriptor to wait on for one server.
struct Watch {
    std::size_t server = 0;
    int fd = -1;
    short events = 0;
};

/// The engine: pure timing over channels, driven by tick() and ready() with the caller's clock,
/// so that it is tested on a made-up clock; pollOnce() drives it over real descriptors.
class Engine {
public:
    Engine(std::vector<std::unique_ptr<Channel>> channels, std::string sql, EngineOptions options);

    std::size_t size() const { return slots_.size(); }
    const EngineOptions& options() const { return options_; }

    /// Gives up attempts whose deadline has passed, then starts the attempts that are due, the
    /// longest waiting first, connecting no more than maxConnecting servers at once.
    void tick(Clock::time_point now);
    /// The server's socket reported its events: takes the next step of its attempt.
    void ready(std::size_t server, Clock::time_point now);
    /// What to wait on now.
    std::vector<Watch> watches() const;
    /// The earliest deadline or due attempt; nothing when there are no servers.
    std::optional<Clock::time_point> nextWake() const;
    /// Every attempt that ended since the last call, in the order they ended.
    std::vector<Outcome> takeOutcomes();

    /// Connection attempts now in flight.
    std::size_t connecting() const;
    /// Whether an attempt on the server is under way.
    bool busy(std::size_t server) const { return slots_[server].phase != Phase::Idle; }
    /// When the server's next attempt is due (meaningful while it is not busy).
    Clock::time_point due(std::size_t server) const { return slots_[server].due; }

    /// Lets every attempt waiting without a socket (on a name lookup) look again.
    void nudge(Clock::time_point now);

    /// Waits, at most `maxWait` and never past nextWake(), until a socket, `wakeFd` or `nudgeFd`
    /// (each when not -1) is readable, then calls ready() for each socket that reported, nudge()
    /// when `nudgeFd` was readable (its bytes read away), and tick(). True when `wakeFd` was
    /// readable.
    bool pollOnce(std::chrono::milliseconds maxWait, int wakeFd = -1, int nudgeFd = -1);

private:
    enum class Phase { Idle, Connecting, Querying };
    struct Slot {
        std::unique_ptr<Channel> channel;
        Phase phase = Phase::Idle;
        Clock::time_point due{};
        Clock::time_point started{};
        Clock::time_point deadline{};
        int failures = 0;     // in a row
        bool reused = false;  // the attempt began on a connection kept from before
    };
    void start(std::size_t server, Clock::time_point now);
    void afterStep(std::size_t server, Channel::Step step, Clock::time_point now);
    void finish(std::size_t server, Outcome outcome, Clock::time_point now, bool ok);
    std::chrono::milliseconds delayAfter(int failures) const;

    std::vector<Slot> slots_;
    std::string sql_;
    EngineOptions options_;
    std::vector<Outcome> outcomes_;
};

}  // namespace quillmoor::fleet
