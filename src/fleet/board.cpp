// What the fleet knows of each server: its state and reason, its last figures and rates, and
// when it is tried again; updated from the engine's outcomes.
#include "fleet/board.hpp"

#include <array>
#include <cmath>

#include "database/masking.hpp"
#include "monitor/rates.hpp"

namespace quillmoor::fleet {

// Turns the outcome of each attempt on a server into that server's row. Board::record is the
// centre: an answer is decoded, set against the sample before it for rates and put into the
// history through sparkValues, while a failure gets its state from classify and its reason with
// the secret masked. The board's four vectors run in parallel, so one index picks the same server
// in each. Outcomes of one server must be recorded in the order they ended, since rates and
// transitions depend on what the previous one left.
std::string_view stateName(ServerState state) {
    switch (state) {
        case ServerState::Waiting:
            return "waiting";
        case ServerState::Up:
            return "up";
        case ServerState::Refused:
            return "refused";
        case ServerState::Unreachable:
            return "unreachable";
        case ServerState::TimedOut:
            return "timed out";
        case ServerState::LoginFailed:
            return "login failed";
        case ServerState::Failed:
            return "error";
        case ServerState::Unreadable:
            return "unreadable";
    }
    return "error";
}

bool isDown(ServerState state) { return state != ServerState::Waiting && state != ServerState::Up; }

namespace {

bool mentions(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

}  // namespace

ServerState classify(const Outcome& failed) {
    if (failed.timedOut) return ServerState::TimedOut;
    const std::string& e = failed.error;
    // Once the statement was sent the text is not looked at: "permission denied" from the
    // statement itself gives Failed, not LoginFailed.
    if (!failed.whileConnecting) return ServerState::Failed;
    if (mentions(e, "Connection refused")) return ServerState::Refused;
    // The server answered and turned the login down: a password, a rule, a role or a database.
    static constexpr std::array login{
        "authentication failed", "no pg_hba.conf entry", "password",
        "does not exist",        "permission denied",    "not permitted to log in"};
    for (const char* part : login)
        if (mentions(e, part)) return ServerState::LoginFailed;
    return ServerState::Unreachable;
}

SparkValues sparkValues(const ServerRow& row) {
    SparkValues values;
    // NaN marks a figure without a value, which keeps it apart from a real zero.
    values.fill(std::nan(""));
    if (!row.figures) return values;
    const monitor::Snapshot& s = row.figures->snapshot;
    // Finds the slot by the figure's place in kSparkFigures; a figure that is not listed there is
    // dropped.
    const auto set = [&values](record::Figure figure, double value) {
        for (std::size_t i = 0; i < kSparkFigures.size(); ++i)
            if (kSparkFigures[i] == figure) values[i] = value;
    };
    set(record::Figure::ConnectionsUsed, static_cast<double>(s.connectionsUsed));
    if (!s.users.empty()) {
        set(record::Figure::Active, static_cast<double>(s.users.front().active));
        set(record::Figure::IdleInTransaction, static_cast<double>(s.users.front().idleInTransaction));
        set(record::Figure::Waiting, static_cast<double>(s.users.front().waitingOnLock));
    }
    if (row.commitsPerSecond) set(record::Figure::CommitsPerSecond, *row.commitsPerSecond);
    if (row.figures->replicationLagSeconds)
        set(record::Figure::ReplicationLag, *row.figures->replicationLagSeconds);
    return values;
}

Board::Board(std::vector<ServerRow> rows, std::vector<std::string> secrets)
    : rows_(std::move(rows)),
      secrets_(std::move(secrets)),
      before_(rows_.size()),
      reported_(rows_.size(), false) {
    // Pads a short list with empty secrets, so that secrets_[index] exists for every row.
    secrets_.resize(rows_.size());
}

std::optional<Transition> Board::record(std::size_t index, Outcome outcome) {
    ServerRow& row = rows_[index];
    row.took = outcome.took;
    // Only an answer that decodes returns from inside this block; one that does not falls through
    // to the failure path with the decoder's error.
    if (outcome.result) {
        auto figures = decodeFleetRow(*outcome.result);
        if (figures) {
            const bool wasDown = reported_[index];
            // Figures kept from before a gap are no base for rates.
            if (row.state == ServerState::Up)
                before_[index] = std::move(row.figures);
            else
                before_[index].reset();
            row.figures = std::move(figures).value();
            row.commitsPerSecond.reset();
            row.cacheHitRatio.reset();
            if (before_[index]) {
                const auto& prev = before_[index]->snapshot;
                const auto rates = monitor::databaseRates(prev, prev, row.figures->snapshot);
                if (!rates.empty()) {
                    row.commitsPerSecond = rates.front().commitsPerSecond;
                    row.cacheHitRatio = rates.front().cacheHitRatio;
                }
            }
            // Comes after the rates are set, because sparkValues reads commitsPerSecond from the
            // row.
            row.history.add(row.figures->snapshot.serverEpochSeconds, sparkValues(row));
            row.state = ServerState::Up;
            ++row.samples;
            row.reason.clear();
            row.retryAt.reset();
            reported_[index] = false;
            if (wasDown) return Transition{index, false, {}};
            return std::nullopt;
        }
        outcome.error = figures.error();
    }
    row.state = outcome.result ? ServerState::Failed : classify(outcome);
    // Masked before it is stored, so the row and the transition both carry the masked text.
    row.reason = database::maskSecret(outcome.error, secrets_[index]);
    row.retryAt = outcome.nextAttempt;
    // The figures stay but the rates go. before_ needs no reset here: the next answer finds the
    // state not Up and drops it.
    row.commitsPerSecond.reset();
    row.cacheHitRatio.reset();
    // A server that is already down gets its new state and reason in the row, but no second
    // transition.
    if (reported_[index]) return std::nullopt;
    reported_[index] = true;
    return Transition{index, true, row.reason};
}

}  // namespace quillmoor::fleet
