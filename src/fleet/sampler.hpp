// The fleet's sampling thread: one engine over every server's connection, its outcomes kept on
// the board and handed to the terminal's loop through a lock and a wake-up byte.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fleet/board.hpp"
#include "fleet/engine.hpp"
#include "fleet/resolver.hpp"
#include "platform/pg/connection.hpp"
#include "platform/sys/result.hpp"

namespace quillmoor::fleet {

/// One server of the fleet: a readable profile gives settings, an unreadable one its reason.
struct FleetTarget {
    std::string name;  ///< the profile's name
    std::string host;  ///< where it points, as shown
    platform::pg::ConnectSettings settings;
    std::string secret;                     ///< masked out of every error shown or recorded
    std::optional<std::string> unreadable;  ///< why the profile could not be read
};

/// The engine's options for a refresh interval: each attempt may take four fifths of it.
EngineOptions optionsForInterval(std::chrono::seconds interval);

/// The sampling thread and what it has found.
class FleetSampler {
public:
    FleetSampler(std::vector<FleetTarget> targets, EngineOptions options);
    /// Stops the thread (see stop).
    ~FleetSampler();
    FleetSampler(const FleetSampler&) = delete;
    FleetSampler& operator=(const FleetSampler&) = delete;

    /// Loads the client library, makes the pipes and starts the thread; the error says why not.
    platform::sys::Result<bool> start();
    /// Readable whenever rows changed since the last rows() call.
    int wakeFd() const { return wakeRead_; }
    /// The rows as they stand, in the targets' order; drains the wake-up byte.
    std::vector<ServerRow> rows();
    /// Reads the wake-up bytes away without taking the rows, for a loop that takes them later.
    void drainWake();
    /// Every change between up and down since the last call, with the row as it then stood.
    std::vector<std::pair<ServerRow, Transition>> takeTransitions();
    /// Ends the thread without waiting on any server: every socket is non-blocking and the
    /// thread looks at the stop pipe in every wait. Later calls do nothing.
    void stop();

private:
    void run();

    std::vector<FleetTarget> targets_;
    EngineOptions options_;
    Resolver resolver_;  // before the engine, whose channels use it
    std::unique_ptr<Engine> engine_;
    std::vector<std::size_t> rowOf_;  // engine server -> row
    int wakeRead_ = -1, wakeWrite_ = -1, stopRead_ = -1, stopWrite_ = -1;
    std::thread thread_;
    std::mutex mutex_;
    Board board_;
    std::vector<std::pair<ServerRow, Transition>> transitions_;
};

}  // namespace quillmoor::fleet
