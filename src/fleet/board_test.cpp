// How outcomes become rows: states from failures, figures and rates from answers, and one
// transition each way between up and down.
#include "fleet/board.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quillmoor::fleet {
namespace {

using platform::pg::Cell;
using platform::pg::ColumnDef;

// Feeds made-up outcomes to classify and to boards of one row, then checks the row, its history
// and the transitions without a server. failure() builds an outcome with no result, and answer()
// one whose result goes through the real decoder. Most tests record several outcomes in turn, and
// their order matters because each one is judged against the state the last one left.
ServerRow row(std::string name) {
    ServerRow r;
    r.name = r.host = std::move(name);
    return r;
}

// The result stays unset, which sends record() down its failure path. whileConnecting matters as
// much as the text, since classify() reads the text only when it is true.
Outcome failure(std::string error, bool whileConnecting, bool timedOut = false) {
    Outcome o;
    o.error = std::move(error);
    o.whileConnecting = whileConnecting;
    o.timedOut = timedOut;
    return o;
}

// One row as the fleet statement gives it, with these commit and block counters at this time.
Outcome answer(std::int64_t commits, std::int64_t hits, std::int64_t reads, double epoch) {
    // The count has to match the cells below: the decoder turns down any other number of columns,
    // as the last test shows.
    std::vector<ColumnDef> columns(16);
    // The nullopt cells stand for SQL NULL and come out as figures without a value, such as
    // oldestXactSeconds.
    std::vector<Cell> row{"15.10",
                          "3600",
                          "0",
                          "12",
                          "100",
                          "3",
                          "1",
                          "2",
                          "42.5",
                          std::nullopt,
                          std::to_string(commits),
                          std::to_string(hits),
                          std::to_string(reads),
                          std::nullopt,
                          "1000",
                          std::to_string(epoch)};
    Outcome o;
    o.result.emplace(platform::pg::makeResult(columns, {row}));
    return o;
}

TEST(FleetBoard, FailuresAreSortedIntoStatesByWhereAndHowTheyFailed) {
    struct Case {
        std::string error;
        bool whileConnecting;
        bool timedOut;
        ServerState state;
    };
    // The two "timed out" cases show that the flag wins in either phase. The last case mentions a
    // timeout only in its text: the server ended the statement, the flag is false, and so it is
    // Failed.
    const std::vector<Case> cases = {
        {"connection to server at \"127.0.0.1\", port 1 failed: Connection refused", true, false,
         ServerState::Refused},
        {"timed out after 4000 ms", true, true, ServerState::TimedOut},
        {"timed out after 4000 ms", false, true, ServerState::TimedOut},
        {"FATAL:  password authentication failed for user \"x\"", true, false, ServerState::LoginFailed},
        {"FATAL:  database \"nope\" does not exist", true, false, ServerState::LoginFailed},
        {"FATAL:  no pg_hba.conf entry for host", true, false, ServerState::LoginFailed},
        {"could not connect: No route to host", true, false, ServerState::Unreachable},
        {"could not translate host name \"x\" to address", true, false, ServerState::Unreachable},
        {"ERROR:  canceling statement due to statement timeout", false, false, ServerState::Failed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classify(failure(c.error, c.whileConnecting, c.timedOut)), c.state) << c.error;
}

TEST(FleetBoard, AnAnswerFillsTheRowAndTwoAnswersGiveRates) {
    Board board({row("a")}, {""});
    EXPECT_FALSE(board.record(0, answer(1000, 900, 100, 100.0)));
    // The reference stays good across later record() calls, which change the row in place.
    const ServerRow& row = board.rows()[0];
    ASSERT_EQ(row.state, ServerState::Up);
    ASSERT_TRUE(row.figures);
    EXPECT_EQ(row.figures->snapshot.server.version, "15.10");
    EXPECT_EQ(row.figures->snapshot.connectionsUsed, 12);
    EXPECT_EQ(row.figures->snapshot.users.at(0).waitingOnLock, 2);
    EXPECT_EQ(row.figures->longestQuerySeconds, 42.5);
    EXPECT_FALSE(row.figures->oldestXactSeconds);
    EXPECT_FALSE(row.commitsPerSecond);
    // Against the first answer: 500 more commits in 5 seconds give 100 a second, and 890 more hits
    // with 10 more reads give a ratio of 890 / 900.
    board.record(0, answer(1500, 1790, 110, 105.0));
    ASSERT_TRUE(row.commitsPerSecond);
    EXPECT_DOUBLE_EQ(*row.commitsPerSecond, 100.0);
    ASSERT_TRUE(row.cacheHitRatio);
    EXPECT_DOUBLE_EQ(*row.cacheHitRatio, 890.0 / 900.0);
}

TEST(FleetBoard, EveryAnswerGoesIntoTheRowsHistoryAtTheServersTime) {
    Board board({row("a")}, {""});
    board.record(0, answer(1000, 900, 100, 6000.0));
    board.record(0, answer(1500, 1790, 110, 6005.0));  // the same minute: its peaks
    // Adds nothing to the history, but it breaks the chain, so the next answer has no sample to
    // take a rate from.
    board.record(0, failure("Connection refused", true));
    board.record(0, answer(1600, 1800, 120, 6125.0));  // two minutes on, after a gap
    const auto at = [&](record::Figure f) {
        for (std::size_t i = 0; i < kSparkFigures.size(); ++i)
            if (kSparkFigures[i] == f) return board.rows()[0].history.series(i);
        return std::vector<double>{};
    };
    const auto connections = at(record::Figure::ConnectionsUsed);
    // In whole minutes, 6000 and 6005 fall in minute 100 and 6125 in minute 102. Minute 101 had no
    // answer and still takes a place in the series, as NaN.
    ASSERT_EQ(connections.size(), 3u);
    EXPECT_EQ(connections[0], 12);
    EXPECT_TRUE(std::isnan(connections[1]));
    EXPECT_EQ(connections[2], 12);
    EXPECT_EQ(at(record::Figure::Active)[0], 3);
    EXPECT_EQ(at(record::Figure::IdleInTransaction)[0], 1);
    EXPECT_EQ(at(record::Figure::Waiting)[0], 2);
    // The first answer has no rate and the one after the gap none either: only the second counts.
    const auto commits = at(record::Figure::CommitsPerSecond);
    // The first answer left no rate in this minute; the second gave (1500 - 1000) / 5, and that is
    // its peak.
    EXPECT_DOUBLE_EQ(commits[0], 100.0);
    EXPECT_TRUE(std::isnan(commits[2]));
    EXPECT_TRUE(std::isnan(at(record::Figure::ReplicationLag)[0]));  // a primary without standbys
}

TEST(FleetBoard, GoingDownAndComingBackGiveOneTransitionEach) {
    Board board({row("a")}, {"s3cret"});
    ASSERT_FALSE(board.record(0, answer(1, 1, 1, 1.0)));
    auto down = board.record(0, failure("FATAL:  password \"s3cret\" authentication failed", true));
    ASSERT_TRUE(down);
    EXPECT_TRUE(down->down);
    EXPECT_EQ(board.rows()[0].reason.find("s3cret"), std::string::npos);
    // From down to down: the state changes to TimedOut, but no transition is given.
    EXPECT_FALSE(board.record(0, failure("timed out after 1 ms", true, true)));
    EXPECT_EQ(board.rows()[0].state, ServerState::TimedOut);
    // The last figures stay for the row, without rates across the gap.
    EXPECT_TRUE(board.rows()[0].figures);
    auto up = board.record(0, answer(2, 2, 2, 9.0));
    ASSERT_TRUE(up);
    EXPECT_FALSE(up->down);
    // The counters rose from 1 to 2, yet there is no rate, because the sample from before the gap
    // is not used.
    EXPECT_FALSE(board.rows()[0].commitsPerSecond);
    EXPECT_FALSE(board.record(0, answer(3, 3, 3, 10.0)));
}

TEST(FleetBoard, ADownServerAtTheFirstAttemptIsReportedOnce) {
    // The empty list of secrets is padded by the constructor, so recording a failure still finds
    // one for the row.
    Board board({row("a")}, {});
    auto first = board.record(0, failure("Connection refused", true));
    // A server that was never up counts as going down on its first failure, since nothing has been
    // reported for it yet.
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->down);
    EXPECT_FALSE(board.record(0, failure("Connection refused", true)));
}

TEST(FleetBoard, AnAnswerThatCannotBeReadIsAnError) {
    Board board({row("a")}, {});
    Outcome o;
    // One column with one cell: the statement came back, so the failure arises in decoding and not
    // in the attempt.
    o.result.emplace(platform::pg::makeResult({ColumnDef{}}, {{Cell{"x"}}}));
    ASSERT_TRUE(board.record(0, std::move(o)));
    EXPECT_EQ(board.rows()[0].state, ServerState::Failed);
    EXPECT_EQ(board.rows()[0].reason, "the fleet sample has 1 columns, not 16");
}

}  // namespace
}  // namespace quillmoor::fleet
