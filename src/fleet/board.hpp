// What the fleet knows of each server: its state and reason, its last figures and rates, and
// when it is tried again; updated from the engine's outcomes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fleet/engine.hpp"
#include "fleet/history.hpp"
#include "fleet/statement.hpp"

namespace quillmoor::fleet {

/// A server's state as its row shows it.
enum class ServerState { Waiting, Up, Refused, Unreachable, TimedOut, LoginFailed, Failed, Unreadable };

/// The state's name on screen: "waiting", "up", "refused", "unreachable", "timed out",
/// "login failed", "error", "unreadable".
std::string_view stateName(ServerState state);

/// True for every state in which the server gave no figures this time (not Waiting, not Up).
bool isDown(ServerState state);

/// The state an attempt that failed leaves its server in, from how and where it failed.
ServerState classify(const Outcome& failed);

/// One server's row.
struct ServerRow {
    std::string name;  ///< the profile's name
    std::string host;  ///< where it points
    ServerState state = ServerState::Waiting;
    std::string reason;  ///< why it is down (password masked), or why its profile cannot be read
    std::optional<FleetFigures> figures;       ///< the last figures that came, kept while it is down
    std::optional<double> commitsPerSecond;    ///< between the last two samples
    std::optional<double> cacheHitRatio;       ///< between the last two samples (0..1)
    std::optional<Clock::time_point> retryAt;  ///< while down: when it is tried again
    std::chrono::microseconds took{0};         ///< the last attempt's round trip
    std::uint64_t samples = 0;                 ///< answers that came back, in all
    MinutePeaks history;                       ///< the last hour's figures, for the sparkline
};

/// The row's values of kSparkFigures as its last answer gave them.
SparkValues sparkValues(const ServerRow& row);

/// A server whose state changed between up and down.
struct Transition {
    std::size_t row = 0;
    bool down = false;   ///< true: it went down (or was down at its first attempt)
    std::string reason;  ///< why, when down
};

/// The rows, in the order the servers were given, and how outcomes change them.
class Board {
public:
    /// One row per server; `secrets[i]` is masked out of row i's reasons.
    Board(std::vector<ServerRow> rows, std::vector<std::string> secrets);

    const std::vector<ServerRow>& rows() const { return rows_; }

    /// Records one outcome of the engine on its server's row (`row` is the outcome's server
    /// mapped through the caller's numbering). A change between up and down gives a
    /// transition, once each way: never one per refresh.
    std::optional<Transition> record(std::size_t row, Outcome outcome);

private:
    std::vector<ServerRow> rows_;
    std::vector<std::string> secrets_;
    std::vector<std::optional<FleetFigures>> before_;  // each row's figures one sample back
    std::vector<bool> reported_;                       // a down state has been reported
};

}  // namespace quillmoor::fleet
