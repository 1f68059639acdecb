// Tests of the sampling thread with stand-in sampling functions and a clock the test moves: when
// it samples, what it hands over, how it backs off, and that stopping never waits for a statement.
#include "live/sampler.hpp"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>

#include "manual_clock.hpp"

namespace quillmoor::live {
namespace {

using namespace std::chrono_literals;
using platform::sys::ErrorKind;
using SnapResult = platform::sys::Result<monitor::Snapshot>;
using quillmoor::testing::ManualClock;

// Counts the calls and remembers how the last one was made.
struct Fake {
    std::atomic<int> samples{0};
    std::atomic<int> diskSamples{0};
    std::atomic<ErrorKind> failWith{ErrorKind::Other};
    std::atomic<bool> fail{false};
    std::atomic<bool> block{false};
    std::atomic<long> lastTimeoutMs{0};
    std::atomic<long> lastDiskTimeoutMs{0};
    std::atomic<bool> noDisk{false};  ///< the disk figures never come (given up each time)
    std::vector<BackendRequest> requests;

    SampleFunction sample() {
        return [this](const monitor::Wanted& wanted, StatementLimits limits) -> SnapResult {
            const bool withDisk = wanted.disk;
            lastTimeoutMs = static_cast<long>(limits.timeout.count());
            lastDiskTimeoutMs = static_cast<long>(limits.diskTimeout.count());
            if (block) {
                pollfd p{limits.cancelFd, POLLIN, 0};
                ::poll(&p, 1, 10000);
                return SnapResult::failure(ErrorKind::Cancelled, "abandoned");
            }
            const int n = ++samples;
            if (withDisk) ++diskSamples;
            if (fail) return SnapResult::failure(failWith.load(), "server gone");
            monitor::Snapshot s;
            s.connectionsUsed = n;
            if (withDisk && !noDisk) s.databases = std::vector<monitor::DatabaseStat>{};
            if (withDisk && noDisk) s.diskGivenUp = "timed out";
            return SnapResult::success(s);
        };
    }
    RequestFunction request() {
        return [this](const BackendRequest& r, StatementLimits) {
            requests.push_back(r);
            return platform::sys::Result<RequestOutcome>::success({r.pid == 7, {}});
        };
    }
};

// Everything handed over up to and including the next sample's outcome; an empty mail when none
// comes within a few seconds.
SamplerMail nextSample(Sampler& s) {
    SamplerMail got;
    while (!got.sample) {
        pollfd p{s.wakeFd(), POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) return {};
        SamplerMail mail = s.take();
        if (mail.sample) got.sample = std::move(mail.sample);
        for (auto& r : mail.requests) got.requests.push_back(std::move(r));
        got.nextSample = mail.nextSample;
        got.sampling = mail.sampling;
        got.backingOff = mail.backingOff;
    }
    return got;
}

// Whether the next sample carried disk figures; nothing when no sample, or a failed one, came.
std::optional<bool> nextHasDisk(Sampler& s) {
    const auto mail = nextSample(s);
    if (!mail.sample || !mail.sample->ok()) return std::nullopt;
    return mail.sample->value().databases.has_value();
}

// Moves the clock and waits until the sampler has looked at the new time and gone back to waiting.
void advanceIdle(ManualClock& clock, std::chrono::steady_clock::duration by) {
    const auto waits = clock.waitsBegun();
    clock.advance(by);
    ASSERT_TRUE(clock.awaitWaitsBeyond(waits)) << "the sampler did not go back to waiting";
}

// Nothing handed over and nothing under way. (A wake-up byte may linger: the loop takes an
// empty mail then, which is harmless.)
bool idle(Sampler& s) {
    const auto mail = s.take();
    return !mail.sample && mail.requests.empty() && !mail.sampling;
}

// A sampler over the stand-in functions and the test's clock; each test starts it itself, after
// setting how the stand-ins behave.
struct LiveSampler : ::testing::Test {
    Fake fake;
    ManualClock clock;
    Sampler s{fake.sample(), fake.request(), clock};
};

TEST_F(LiveSampler, SamplesAtOnceThenOnTheInterval) {
    ASSERT_TRUE(s.start(1, false).ok());
    auto mail = nextSample(s);
    ASSERT_TRUE(mail.sample);
    ASSERT_TRUE(mail.sample->ok());
    EXPECT_EQ(mail.sample->value().connectionsUsed, 1);
    ASSERT_TRUE(mail.nextSample);
    EXPECT_EQ(*mail.nextSample, clock.now() + 1s);
    EXPECT_FALSE(mail.backingOff);

    advanceIdle(clock, 999ms);
    EXPECT_TRUE(idle(s));
    EXPECT_EQ(fake.samples, 1);
    clock.advance(1ms);
    mail = nextSample(s);
    ASSERT_TRUE(mail.sample);
    EXPECT_EQ(mail.sample->value().connectionsUsed, 2);
    EXPECT_EQ(fake.lastTimeoutMs, 500);
    EXPECT_EQ(fake.diskSamples, 1);  // the first sample only
}

TEST_F(LiveSampler, TheLoopIsWokenWhenASampleStartsAndSeesItUnderWay) {
    fake.block = true;
    ASSERT_TRUE(s.start(2, false).ok());
    pollfd p{s.wakeFd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1) << "no wake-up while the sample is under way";
    const auto mail = s.take();
    EXPECT_TRUE(mail.sampling);
    EXPECT_FALSE(mail.sample);
}

TEST_F(LiveSampler, PausedItWaitsButSampleNowStillSamples) {
    ASSERT_TRUE(s.start(1, false).ok());
    ASSERT_TRUE(nextSample(s).sample);
    s.setPaused(true);
    clock.advance(10s);
    EXPECT_FALSE(s.take().nextSample);
    EXPECT_EQ(fake.samples, 1);
    s.sampleNow();
    ASSERT_TRUE(nextSample(s).sample);
    EXPECT_EQ(fake.samples, 2);
    s.setPaused(false);  // resuming samples at once
    ASSERT_TRUE(nextSample(s).sample);
    EXPECT_EQ(fake.samples, 3);
}

TEST_F(LiveSampler, DiskFiguresAreAskedForOnlyWhileTheDiskTabShows) {
    ASSERT_TRUE(s.start(30, false).ok());
    EXPECT_EQ(nextHasDisk(s), true);  // the view opens with them
    s.sampleNow();
    EXPECT_EQ(nextHasDisk(s), false);
    s.setDiskShown(true);  // opening the tab samples at once, with the figures
    EXPECT_EQ(nextHasDisk(s), true);
    s.setDiskShown(false);
    s.sampleNow();
    EXPECT_EQ(nextHasDisk(s), false);
    EXPECT_EQ(fake.diskSamples, 2);
}

TEST_F(LiveSampler, WhileTheDiskTabShowsItsFiguresComeOnACadenceOfTheirOwn) {
    ASSERT_TRUE(s.start(2, true).ok());
    EXPECT_EQ(nextHasDisk(s), true);
    EXPECT_EQ(fake.lastDiskTimeoutMs, 2000);  // its own time-out, longer than the 1000 ms of the others
    EXPECT_EQ(fake.lastTimeoutMs, 1000);
    // The refreshes of the next 10 s come without them; the one at 10 s brings them again.
    for (int refresh = 1; refresh <= 5; ++refresh) {
        clock.advance(2s);
        EXPECT_EQ(nextHasDisk(s), refresh == 5) << refresh;
    }
    EXPECT_EQ(fake.diskSamples, 2);
    // Leaving the tab and opening it again brings them at once.
    s.setDiskShown(false);
    s.setDiskShown(true);
    EXPECT_EQ(nextHasDisk(s), true);
    EXPECT_EQ(fake.diskSamples, 3);
}

TEST_F(LiveSampler, UntilSomeDiskFiguresCameTheyAreTriedAgainOnTheirCadenceTabOrNot) {
    fake.noDisk = true;
    ASSERT_TRUE(s.start(2, false).ok());
    ASSERT_TRUE(nextSample(s).sample);
    EXPECT_EQ(fake.diskSamples, 1);
    clock.advance(2s);
    ASSERT_TRUE(nextSample(s).sample);
    EXPECT_EQ(fake.diskSamples, 1);  // not before they are due again
    clock.advance(8s);
    ASSERT_TRUE(nextSample(s).sample);
    EXPECT_EQ(fake.diskSamples, 2);
    EXPECT_EQ(diskPeriod(30), std::chrono::seconds(30));
    EXPECT_EQ(diskStatementTimeout(30), std::chrono::milliseconds(10000));
}

TEST_F(LiveSampler, ARequestRunsAndAFreshSampleFollows) {
    ASSERT_TRUE(s.start(30, false).ok());
    ASSERT_TRUE(nextSample(s).sample);
    s.request({BackendRequestKind::Terminate, 7, "ann"});
    const auto got = nextSample(s);
    ASSERT_EQ(got.requests.size(), 1u);
    EXPECT_EQ(got.requests[0].first, (BackendRequest{BackendRequestKind::Terminate, 7, "ann"}));
    ASSERT_TRUE(got.requests[0].second.ok());
    EXPECT_TRUE(got.requests[0].second.value().signalled);
    ASSERT_TRUE(got.sample);
    EXPECT_EQ(fake.samples, 2);
}

TEST_F(LiveSampler, AFailureThatMayPassIsRetriedOnTheInterval) {
    fake.fail = true;
    fake.failWith = ErrorKind::Connection;
    ASSERT_TRUE(s.start(2, false).ok());
    auto mail = nextSample(s);
    ASSERT_TRUE(mail.sample);
    EXPECT_EQ(mail.sample->error(), "server gone");
    EXPECT_FALSE(mail.backingOff);
    ASSERT_TRUE(mail.nextSample);
    EXPECT_EQ(*mail.nextSample, clock.now() + 2s);
    fake.fail = false;
    clock.advance(2s);
    mail = nextSample(s);
    ASSERT_TRUE(mail.sample);
    EXPECT_TRUE(mail.sample->ok());
}

TEST_F(LiveSampler, ARefusedLoginBacksOffDoublingToAMinuteAndRRetriesAtOnce) {
    fake.fail = true;
    fake.failWith = ErrorKind::LoginRefused;
    ASSERT_TRUE(s.start(2, false).ok());
    const std::chrono::seconds waits[] = {4s, 8s, 16s, 32s, 60s, 60s};
    for (auto wait : waits) {
        auto mail = nextSample(s);
        ASSERT_TRUE(mail.sample);
        EXPECT_FALSE(mail.sample->ok());
        EXPECT_TRUE(mail.backingOff);
        ASSERT_TRUE(mail.nextSample);
        EXPECT_EQ(*mail.nextSample, clock.now() + wait);
        const int before = fake.samples;
        advanceIdle(clock, wait - 1s);
        EXPECT_TRUE(idle(s));
        EXPECT_EQ(fake.samples, before) << "attempt before the wait of " << wait.count() << "s was over";
        clock.advance(1s);
    }
    auto mail = nextSample(s);
    ASSERT_TRUE(mail.sample);
    const int attempts = fake.samples;
    EXPECT_EQ(attempts, 7);

    // r: an attempt at once, whatever the wait; it succeeds and the interval is back.
    fake.fail = false;
    s.sampleNow();
    mail = nextSample(s);
    ASSERT_TRUE(mail.sample);
    EXPECT_TRUE(mail.sample->ok());
    EXPECT_FALSE(mail.backingOff);
    ASSERT_TRUE(mail.nextSample);
    EXPECT_EQ(*mail.nextSample, clock.now() + 2s);
}

TEST_F(LiveSampler, TheBackOffIsNeverShorterThanTheInterval) {
    fake.fail = true;
    fake.failWith = ErrorKind::Decoding;
    ASSERT_TRUE(s.start(60, false).ok());
    auto mail = nextSample(s);
    ASSERT_TRUE(mail.nextSample);
    EXPECT_TRUE(mail.backingOff);
    EXPECT_EQ(*mail.nextSample, clock.now() + 60s);
}

TEST_F(LiveSampler, StoppingAbandonsTheStatementUnderWayAtOnce) {
    fake.block = true;
    ASSERT_TRUE(s.start(2, false).ok());
    pollfd p{s.wakeFd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);  // the sample is under way
    ASSERT_TRUE(s.take().sampling);
    const auto asked = std::chrono::steady_clock::now();
    s.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 500ms);
    s.stop();  // a second stop does nothing
}

TEST_F(LiveSampler, EachStatementMayTakeHalfTheIntervalAtMostFiveSeconds) {
    const std::pair<int, long> cases[] = {{1, 500}, {2, 1000}, {4, 2000}, {10, 5000}, {60, 5000}, {0, 500}};
    for (auto [interval, ms] : cases) EXPECT_EQ(statementTimeout(interval).count(), ms) << interval;
}

}  // namespace
}  // namespace quillmoor::live
