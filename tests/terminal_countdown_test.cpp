// The chooser's countdown of `quillmoor load` in real time on a real terminal: the one test that
// watches the whole minute go by (label slow; the countdown's logic is tested on a driven clock).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "process.hpp"
#include "pty.hpp"
#include "terminal_modes.hpp"

namespace quillmoor::testing {
namespace {

TEST(Countdown, RunsDownInRealTimeAndClosesTheMenuAfterAboutAMinute) {
    TempDir home;
    std::filesystem::create_directories(home.path() + "/.quillmoor/hosts");
    writeFile(home.path() + "/.quillmoor/hosts/alpha",
              "{\n  \"secret\": \"pw\",\n  \"hostname\": \"127.0.0.1\",\n  \"databaseName\": \"app\",\n"
              "  \"username\": \"watcher\"\n}");
    PtySpec launch;
    launch.args = {"load"};
    launch.env = baseEnv(home.path());
    const auto begun = std::chrono::steady_clock::now();
    PtySession pty(std::move(launch));
    ASSERT_TRUE(pty.waitFor("menu exits in ")) << pty.output();
    // Each number appears after the one before it, from 60 down to 0.
    size_t at = 0;
    for (int left = 60; left >= 0; --left) {
        const std::string shown = "m" + std::to_string(left) + "\x1b[0m seconds";
        ASSERT_TRUE(pty.waitFor(shown, 3000, at)) << "countdown stuck before " << left;
        at = pty.output().find(shown, at) + shown.size();
    }
    ASSERT_TRUE(pty.waitFor("leaving program...", 3000, at));
    EXPECT_EQ(pty.wait(), 0);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - begun);
    EXPECT_GE(seconds.count(), 60);
    EXPECT_LE(seconds.count(), 64);
    EXPECT_EQ(fileText(home.path() + "/.quillmoor/logs/log"), "") << "the countdown records nothing";
    EXPECT_TRUE(sameModes(pty.modes(), freshPtyModes()));
}

}  // namespace
}  // namespace quillmoor::testing
