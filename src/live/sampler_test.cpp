// Tests of the sampling thread with stand-in sampling functions: when it samples, what it hands
// over, and that stopping never waits for a statement.
#include "live/sampler.hpp"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace quillmoor::live {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using SnapResult = platform::sys::Result<monitor::Snapshot>;

// Counts the calls and remembers how the last one was made.
struct Fake {
    std::atomic<int> samples{0};
    std::atomic<int> diskSamples{0};
    std::atomic<bool> fail{false};
    std::atomic<bool> block{false};
    std::atomic<long> lastTimeoutMs{0};
    std::atomic<long> lastDiskTimeoutMs{0};
    std::atomic<bool> noDisk{false};  ///< the disk figures never come (given up each time)
    std::vector<BackendRequest> requests;

    SampleFunction sample() {
        return [this](bool withDisk, StatementLimits limits) -> SnapResult {
            lastTimeoutMs = static_cast<long>(limits.timeout.count());
            lastDiskTimeoutMs = static_cast<long>(limits.diskTimeout.count());
            if (block) {
                pollfd p{limits.cancelFd, POLLIN, 0};
                ::poll(&p, 1, 10000);
                return SnapResult::failure("abandoned");
            }
            const int n = ++samples;
            if (withDisk) ++diskSamples;
            if (fail) return SnapResult::failure("server gone");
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
            return platform::sys::Result<bool>::success(r.pid == 7);
        };
    }
};

// Waits for the wake-up byte, then takes the mail.
SamplerMail nextMail(Sampler& s, int timeoutMs = 3000) {
    pollfd p{s.wakeFd(), POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return {};
    return s.take();
}

TEST(LiveSampler, SamplesAtOnceThenOnTheInterval) {
    Fake fake;
    Sampler s(fake.sample(), fake.request());
    const auto started = Clock::now();
    ASSERT_TRUE(s.start(1, false).ok());
    auto mail = nextMail(s);
    ASSERT_TRUE(mail.sample);
    ASSERT_TRUE(mail.sample->ok());
    EXPECT_EQ(mail.sample->value().connectionsUsed, 1);
    EXPECT_LT(Clock::now() - started, 500ms);
    ASSERT_TRUE(mail.nextSample);
    EXPECT_GT(*mail.nextSample, Clock::now() + 500ms);

    mail = nextMail(s);
    ASSERT_TRUE(mail.sample);
    EXPECT_EQ(mail.sample->value().connectionsUsed, 2);
    EXPECT_GE(Clock::now() - started, 900ms);
    EXPECT_EQ(fake.lastTimeoutMs, 500);
    EXPECT_EQ(fake.diskSamples, 1);  // the first sample only
}

TEST(LiveSampler, PausedItWaitsButSampleNowStillSamples) {
    Fake fake;
    Sampler s(fake.sample(), fake.request());
    ASSERT_TRUE(s.start(1, false).ok());
    ASSERT_TRUE(nextMail(s).sample);
    s.setPaused(true);
    EXPECT_FALSE(nextMail(s, 1500).sample);
    EXPECT_EQ(fake.samples, 1);
    EXPECT_FALSE(s.take().nextSample);
    s.sampleNow();
    ASSERT_TRUE(nextMail(s, 500).sample);
    EXPECT_EQ(fake.samples, 2);
    s.setPaused(false);  // resuming samples at once
    ASSERT_TRUE(nextMail(s, 500).sample);
}

TEST(LiveSampler, DiskFiguresAreAskedForOnlyWhileTheDiskTabShows) {
    Fake fake;
    Sampler s(fake.sample(), fake.request());
    ASSERT_TRUE(s.start(30, false).ok());
    auto first = nextMail(s);
    ASSERT_TRUE(first.sample);
    EXPECT_TRUE(first.sample->value().databases);  // the view opens with them
    s.sampleNow();
    first = nextMail(s, 500);
    ASSERT_TRUE(first.sample);
    EXPECT_FALSE(first.sample->value().databases);
    s.setDiskShown(true);  // opening the tab samples at once, with the figures
    auto mail = nextMail(s, 500);
    ASSERT_TRUE(mail.sample);
    EXPECT_TRUE(mail.sample->value().databases);
    s.setDiskShown(false);
    s.sampleNow();
    mail = nextMail(s, 500);
    ASSERT_TRUE(mail.sample);
    EXPECT_FALSE(mail.sample->value().databases);
    EXPECT_EQ(fake.diskSamples, 2);
}

TEST(LiveSampler, WhileTheDiskTabShowsItsFiguresComeOnACadenceOfTheirOwn) {
    Fake fake;
    Sampler s(fake.sample(), fake.request());
    ASSERT_TRUE(s.start(1, true).ok());
    auto mail = nextMail(s);
    ASSERT_TRUE(mail.sample);
    EXPECT_TRUE(mail.sample->value().databases);
    EXPECT_EQ(fake.lastDiskTimeoutMs, 2000);  // its own time-out, longer than the 500 ms of the others
    // The next refreshes come on the interval, without them: they are due again in 10 s.
    for (int refresh = 0; refresh < 2; ++refresh) {
        mail = nextMail(s);
        ASSERT_TRUE(mail.sample);
        EXPECT_FALSE(mail.sample->value().databases) << refresh;
    }
    EXPECT_EQ(fake.diskSamples, 1);
    // Leaving the tab and opening it again brings them at once.
    s.setDiskShown(false);
    s.setDiskShown(true);
    mail = nextMail(s, 500);
    ASSERT_TRUE(mail.sample);
    EXPECT_TRUE(mail.sample->value().databases);
}

TEST(LiveSampler, UntilSomeDiskFiguresCameTheyAreTriedAgainOnTheirCadence) {
    Fake fake;
    fake.noDisk = true;
    Sampler s(fake.sample(), fake.request());
    ASSERT_TRUE(s.start(1, false).ok());
    ASSERT_TRUE(nextMail(s).sample);
    EXPECT_EQ(fake.diskSamples, 1);
    s.sampleNow();
    ASSERT_TRUE(nextMail(s, 500).sample);
    EXPECT_EQ(fake.diskSamples, 1);  // not before they are due again
    EXPECT_EQ(diskPeriod(1), std::chrono::seconds(10));
    EXPECT_EQ(diskPeriod(30), std::chrono::seconds(30));
    EXPECT_EQ(diskStatementTimeout(30), std::chrono::milliseconds(10000));
}

TEST(LiveSampler, ARequestRunsAndAFreshSampleFollows) {
    Fake fake;
    Sampler s(fake.sample(), fake.request());
    ASSERT_TRUE(s.start(30, false).ok());
    ASSERT_TRUE(nextMail(s).sample);
    s.request({BackendRequestKind::Terminate, 7, "ann"});
    SamplerMail got;
    for (int i = 0; i < 3 && !(got.sample && !got.requests.empty()); ++i) {
        auto mail = nextMail(s, 1000);
        if (mail.sample) got.sample = std::move(mail.sample);
        for (auto& r : mail.requests) got.requests.push_back(std::move(r));
    }
    ASSERT_EQ(got.requests.size(), 1u);
    EXPECT_EQ(got.requests[0].first, (BackendRequest{BackendRequestKind::Terminate, 7, "ann"}));
    ASSERT_TRUE(got.requests[0].second.ok());
    EXPECT_TRUE(got.requests[0].second.value());
    ASSERT_TRUE(got.sample);
    EXPECT_EQ(fake.samples, 2);
}

TEST(LiveSampler, AFailureIsHandedOverAndTheNextSampleIsStillScheduled) {
    Fake fake;
    fake.fail = true;
    Sampler s(fake.sample(), fake.request());
    ASSERT_TRUE(s.start(1, false).ok());
    auto mail = nextMail(s);
    ASSERT_TRUE(mail.sample);
    EXPECT_EQ(mail.sample->error(), "server gone");
    ASSERT_TRUE(mail.nextSample);
    fake.fail = false;
    mail = nextMail(s, 2000);
    ASSERT_TRUE(mail.sample);
    EXPECT_TRUE(mail.sample->ok());
}

TEST(LiveSampler, StoppingAbandonsTheStatementUnderWayAtOnce) {
    Fake fake;
    fake.block = true;
    Sampler s(fake.sample(), fake.request());
    ASSERT_TRUE(s.start(2, false).ok());
    std::this_thread::sleep_for(50ms);  // the sample is under way
    const auto asked = Clock::now();
    s.stop();
    EXPECT_LT(Clock::now() - asked, 500ms);
    s.stop();  // a second stop does nothing
}

TEST(LiveSampler, EachStatementMayTakeHalfTheIntervalAtMostFiveSeconds) {
    const std::pair<int, long> cases[] = {{1, 500}, {2, 1000}, {4, 2000}, {10, 5000}, {60, 5000}, {0, 500}};
    for (auto [interval, ms] : cases) EXPECT_EQ(statementTimeout(interval).count(), ms) << interval;
}

}  // namespace
}  // namespace quillmoor::live
