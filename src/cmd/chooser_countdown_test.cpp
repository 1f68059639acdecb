// The chooser's countdown through the menu loop on a clock the test drives: a minute of ticks
// in no time, each number painted in turn, the menu closed without a name at the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "cmd/chooser.hpp"
#include "manual_clock.hpp"
#include "platform/menu/loop.hpp"
#include "platform/sys/fd.hpp"

namespace quillmoor::cmd {
namespace {

namespace menu = platform::menu;
namespace sys = platform::sys;
using namespace std::chrono_literals;

struct CountdownRun {
    sys::Result<menu::Outcome> outcome = sys::Result<menu::Outcome>::failure("not run");
    std::string painted;
    std::chrono::steady_clock::duration took{};
};

// Runs the chooser over `names` on a pipe that brings the given keys and then nothing more.
CountdownRun runOnDrivenClock(const std::vector<std::string>& names, host& model, const std::string& keys = "") {
    setupChooserStyles(platform::color::Capability::NoColor);
    model.t = "choose db to load";
    model.choices = names;
    auto made = sys::makePipe();
    if (!made) throw std::runtime_error(made.error());
    sys::Pipe input = std::move(made).value();
    if (!keys.empty() && ::write(input.write.get(), keys.data(), keys.size()) != ssize_t(keys.size()))
        throw std::runtime_error("write");

    testing::ManualClock clock;
    CountdownRun run;
    menu::LoopSources sources;
    sources.inputFd = input.read.get();
    sources.querySize = [] { return sys::Result<menu::WindowSizeMsg>::success({80, 24}); };
    sources.write = [&run](std::string_view frame) { run.painted += frame; };
    sources.clock = &clock;
    menu::Program program = menu::programOf(model);
    const auto begun = clock.now();
    run.outcome = menu::runLoop(program, sources);
    run.took = clock.now() - begun;
    return run;
}

TEST(ChooserCountdown, AMinuteOfTicksPaintsEveryNumberAndClosesWithoutAName) {
    host model;
    const CountdownRun run = runOnDrivenClock({"alpha", "beta"}, model);
    ASSERT_TRUE(run.outcome.ok()) << run.outcome.error();
    EXPECT_EQ(run.outcome.value(), menu::Outcome::Quit);
    std::size_t at = 0;
    for (int left = 60; left >= 0; --left) {
        const std::string shown = "menu exits in " + std::to_string(left) + " seconds";
        const auto found = run.painted.find(shown, at);
        ASSERT_NE(found, std::string::npos) << "no " << left << " after the one before";
        at = found + shown.size();
    }
    EXPECT_NE(run.painted.find("leaving program...", at), std::string::npos);
    // Sixty one-second ticks, then the quit on the tick after them; the last frame waits for
    // its frame boundary at most.
    EXPECT_GE(run.took, 61s);
    EXPECT_LT(run.took, 61s + 100ms);
    EXPECT_FALSE(model.File.full());
}

TEST(ChooserCountdown, AChoiceClosesAtOnceWithTheName) {
    host model;
    const CountdownRun run = runOnDrivenClock({"alpha", "beta"}, model, "\r");
    ASSERT_TRUE(run.outcome.ok()) << run.outcome.error();
    EXPECT_LT(run.took, 1s);
    EXPECT_EQ(model.File.take(), "alpha");
    EXPECT_EQ(run.painted.find("menu exits in 59 seconds"), std::string::npos);
}

}  // namespace
}  // namespace quillmoor::cmd
