// The engine's timing on a made-up clock, over channels that do what each test scripts.
#include "fleet/engine.hpp"

#include <gtest/gtest.h>

#include <deque>

namespace quillmoor::fleet {
namespace {

using namespace std::chrono_literals;
using Step = Channel::Step;

// What a scripted channel did, kept outside it so the test can look after the engine owns it.
struct Record {
    int connects = 0, sends = 0, closes = 0;
};

// The test sets the public fields and the engine's calls play them back. open_ decides whether
// socket() gives a descriptor, and connected_ whether the channel counts as idle and reusable:
// send() clears it and outcome() sets it again if keepOpen holds.
class FakeChannel final : public Channel {
public:
    // The record is held by reference and must outlive the channel. The descriptor is only a
    // number to compare; it is not an open file.
    FakeChannel(Record& record, int fd) : record_(record), fd_(fd) {}
    Step connect() override {
        ++record_.connects;
        open_ = true;
        // This stays false even when connectStep is Connected: the engine learns of that from the
        // returned step, and connected() turns true only after a scripted Connected or a kept
        // outcome.
        connected_ = false;
        return connectStep;
    }
    Step send(std::string_view) override {
        ++record_.sends;
        connected_ = false;
        // A failed send loses the socket as well, as when the server has closed a kept connection.
        if (sendStep == Step::Failed) open_ = false;
        return sendStep;
    }
    // Each call uses up one scripted step. With script {Connected}, the first call answers
    // Connected and the second Waiting. Done leaves connected_ alone, since outcome() settles it.
    Step advance() override {
        Step step = Step::Waiting;
        if (!script.empty()) {
            step = script.front();
            script.pop_front();
        }
        if (step == Step::Connected) connected_ = true;
        if (step == Step::Failed) open_ = connected_ = false;
        return step;
    }
    int socket() const override { return open_ ? fd_ : -1; }
    // A fixed value is enough, because these tests call ready() themselves and do not poll.
    short events() const override { return 1; }
    bool connected() const override { return connected_; }
    platform::sys::Result<platform::pg::QueryResult> outcome() override {
        // Whether the connection is kept does not depend on resultOk, so a test can script a
        // failed statement with or without losing the connection.
        connected_ = keepOpen;
        if (!resultOk) return platform::sys::Result<platform::pg::QueryResult>::failure("statement failed");
        return platform::sys::Result<platform::pg::QueryResult>::success(platform::pg::QueryResult{});
    }
    std::string error() const override { return "connection refused"; }
    void close() override {
        ++record_.closes;
        open_ = connected_ = false;
    }

    Step connectStep = Step::Waiting;  // what connect() answers
    Step sendStep = Step::Waiting;     // what send() answers
    std::deque<Step> script;           // what each advance() answers, then Waiting
    bool resultOk = true;
    bool keepOpen = true;

private:
    Record& record_;
    int fd_;
    bool open_ = false, connected_ = false;
};

struct Fleet {
    // Declared before the engine and so destroyed after it: the channels the engine owns hold
    // references into this vector.
    std::vector<Record> records;
    // Borrowed pointers, valid only as long as the engine that owns the channels.
    std::vector<FakeChannel*> channels;
    std::unique_ptr<Engine> engine;
    // The vector gets its full size here and must not grow later, since a reallocation would leave
    // the channels' references dangling.
    Fleet(std::size_t n, EngineOptions options) : records(n) {
        std::vector<std::unique_ptr<Channel>> owned;
        for (std::size_t i = 0; i < n; ++i) {
            // Server i gets descriptor 100 + i, so a watched descriptor names its server: 101 is
            // server 1.
            auto channel = std::make_unique<FakeChannel>(records[i], 100 + static_cast<int>(i));
            channels.push_back(channel.get());
            owned.push_back(std::move(channel));
        }
        engine = std::make_unique<Engine>(std::move(owned), "SELECT 1", options);
    }
};

// The times expected in the tests follow from these values. The default bound of 32 is above the
// size of the fleets here, so it matters only where a test passes a smaller one.
EngineOptions opts(std::size_t maxConnecting = 32) {
    EngineOptions o;
    o.interval = 5s;
    o.timeout = 2s;
    o.maxConnecting = maxConnecting;
    o.maxBackoff = 60s;
    return o;
}

// Time moves only through the values given to tick() and ready(), so the tests check exact moments
// without sleeping.
const Clock::time_point t0{};

TEST(FleetEngine, NeverHasMoreConnectionAttemptsInFlightThanItsBound) {
    Fleet f(5, opts(2));
    f.engine->tick(t0);
    EXPECT_EQ(f.engine->connecting(), 2u);
    EXPECT_EQ(f.records[2].connects, 0);
    // One server connects and answers: its place goes to the next one waiting.
    f.channels[0]->script = {Step::Connected};
    f.channels[0]->sendStep = Step::Done;
    // One call carries server 0 from connected through the statement to its outcome, because
    // sendStep is already Done.
    f.engine->ready(0, t0 + 10ms);
    f.engine->tick(t0 + 10ms);
    // Still two, but now servers 1 and 2: the tick gave server 0's place to the next in order, and
    // server 3 goes on waiting.
    EXPECT_EQ(f.engine->connecting(), 2u);
    EXPECT_EQ(f.records[2].connects, 1);
    EXPECT_EQ(f.records[3].connects, 0);
    const auto out = f.engine->takeOutcomes();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].server, 0u);
    EXPECT_TRUE(out[0].result.has_value());
}

TEST(FleetEngine, AnAttemptThatOverrunsItsDeadlineCostsOnlyItsOwnServer) {
    Fleet f(2, opts());
    f.engine->tick(t0);
    // Server 1 answers every time; server 0 never does.
    f.channels[1]->script = {Step::Connected};
    f.channels[1]->sendStep = Step::Done;
    f.engine->ready(1, t0 + 5ms);
    // One millisecond before the deadline the attempt is still running; at exactly 2 s it is over,
    // so the deadline itself counts as too late.
    f.engine->tick(t0 + 1999ms);
    EXPECT_TRUE(f.engine->busy(0));
    f.engine->tick(t0 + 2s);
    auto out = f.engine->takeOutcomes();
    ASSERT_EQ(out.size(), 2u);
    // Outcomes come in the order they happened: server 1 answered at 5 ms, so server 0's time-out
    // is second.
    EXPECT_EQ(out[1].server, 0u);
    EXPECT_TRUE(out[1].timedOut);
    EXPECT_TRUE(out[1].whileConnecting);
    EXPECT_EQ(out[1].error, "timed out after 2000 ms");
    EXPECT_EQ(f.records[0].closes, 1);
    // The live server is sampled again on its interval, on its kept connection.
    f.engine->tick(t0 + 5s);
    // One statement went out at 5 ms and one at 5 s. The interval runs from the start of the
    // attempt at t0, not from the answer.
    EXPECT_EQ(f.records[1].sends, 2);
    EXPECT_EQ(f.records[1].connects, 1);
}

TEST(FleetEngine, ServersThatKeepFailingAreRetriedLessOftenUpToTheCap) {
    Fleet f(1, opts());
    f.channels[0]->connectStep = Step::Failed;
    Clock::time_point now = t0;
    std::vector<std::chrono::seconds> gaps;
    for (int i = 0; i < 7; ++i) {
        f.engine->tick(now);
        auto out = f.engine->takeOutcomes();
        ASSERT_EQ(out.size(), 1u);
        // Measured from the start of the failed attempt, which here is also the moment it failed.
        gaps.push_back(std::chrono::duration_cast<std::chrono::seconds>(out[0].nextAttempt - now));
        // Nothing happens before the next attempt is due.
        f.engine->tick(out[0].nextAttempt - 1ms);
        EXPECT_TRUE(f.engine->takeOutcomes().empty());
        now = out[0].nextAttempt;
    }
    // The gap starts at the interval and doubles with each failure in a row: 5, 10, 20, 40. The
    // next would be 80 and is cut to maxBackoff, 60, where it stays.
    EXPECT_EQ(gaps, (std::vector<std::chrono::seconds>{5s, 10s, 20s, 40s, 60s, 60s, 60s}));
    // One success brings the server back to the plain interval.
    f.channels[0]->connectStep = Step::Connected;
    f.channels[0]->sendStep = Step::Done;
    f.engine->tick(now);
    auto out = f.engine->takeOutcomes();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].result.has_value());
    EXPECT_EQ(out[0].nextAttempt - now, 5s);
}

TEST(FleetEngine, OneStatementPerIntervalOnOneConnectionKeptFromStartToStart) {
    Fleet f(1, opts());
    f.channels[0]->connectStep = Step::Connected;
    f.engine->tick(t0);
    // The answer takes 1.5 s; the next sample still starts 5 s after the first one began.
    f.channels[0]->script = {Step::Done};
    f.engine->ready(0, t0 + 1500ms);
    auto out = f.engine->takeOutcomes();
    ASSERT_EQ(out.size(), 1u);
    // Counted from the tick that began the attempt to the ready() call that finished it.
    EXPECT_EQ(out[0].took, 1500ms);
    EXPECT_EQ(out[0].nextAttempt, t0 + 5s);
    EXPECT_EQ(f.engine->nextWake(), t0 + 5s);
    for (int i = 1; i <= 3; ++i) {
        f.engine->tick(t0 + i * 5s);
        f.channels[0]->script = {Step::Done};
        f.engine->ready(0, t0 + i * 5s + 10ms);
    }
    EXPECT_EQ(f.records[0].connects, 1);
    // One statement at t0 and one for each of the three rounds, all on the single connection,
    // since keepOpen leaves the channel connected after each outcome.
    EXPECT_EQ(f.records[0].sends, 4);
    EXPECT_EQ(f.engine->takeOutcomes().size(), 3u);
}

TEST(FleetEngine, AKeptConnectionTheServerClosedIsReplacedWithinTheSameAttempt) {
    Fleet f(1, opts());
    f.channels[0]->connectStep = Step::Connected;
    // With both steps immediate, the first tick connects, sends and finishes, which leaves a kept
    // connection for the second tick to find broken.
    f.channels[0]->sendStep = Step::Done;
    f.engine->tick(t0);
    ASSERT_EQ(f.engine->takeOutcomes().size(), 1u);
    f.channels[0]->sendStep = Step::Failed;
    // The new connection is made to wait, so that the test can see the attempt still under way
    // after the failed send.
    f.channels[0]->connectStep = Step::Waiting;
    f.engine->tick(t0 + 5s);
    // The failed send on the kept connection is not reported as an outcome; the same tick connects
    // again and the attempt goes on.
    EXPECT_TRUE(f.engine->takeOutcomes().empty());
    EXPECT_EQ(f.records[0].connects, 2);
    EXPECT_TRUE(f.engine->busy(0));
}

TEST(FleetEngine, AFailedStatementIsReportedAndTheNextAttemptConnectsAfresh) {
    Fleet f(1, opts());
    f.channels[0]->connectStep = Step::Connected;
    f.channels[0]->sendStep = Step::Done;
    f.channels[0]->resultOk = false;
    // After the outcome connected() is false, so the next attempt has to connect instead of
    // sending on the old connection.
    f.channels[0]->keepOpen = false;
    f.engine->tick(t0);
    auto out = f.engine->takeOutcomes();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FALSE(out[0].result.has_value());
    EXPECT_FALSE(out[0].whileConnecting);
    EXPECT_EQ(out[0].error, "statement failed");
    f.engine->tick(t0 + 5s);
    EXPECT_EQ(f.records[0].connects, 2);
}

TEST(FleetEngine, WatchesOnlyTheSocketsOfAttemptsUnderWay) {
    Fleet f(3, opts(2));
    f.engine->tick(t0);
    const auto watches = f.engine->watches();
    ASSERT_EQ(watches.size(), 2u);
    // Servers 0 and 1 hold the two places. Server 2 has not connected, so it has no socket to
    // watch.
    EXPECT_EQ(watches[0].fd, 100);
    EXPECT_EQ(watches[1].fd, 101);
    // With no room to connect, the waiting server does not make the engine wake early.
    EXPECT_EQ(f.engine->nextWake(), t0 + 2s);
}

}  // namespace
}  // namespace quillmoor::fleet
