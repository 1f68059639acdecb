// Tests of replaying in the live view: the time line keys over uneven samples, going to a typed
// time, playing at speed, and the screen saying it shows a recording.
#include "live/screen/replay_view.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "live/screen/panels.hpp"
#include "live/screen/replay_panel.hpp"

namespace quillmoor::live::screen {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;
namespace dash = platform::dash;

// 2027-01-15 08:00:00 UTC.
const auto kStart = std::chrono::system_clock::from_time_t(1'800'000'000);

// Every 2 s for 30 minutes, but with a 5-minute hole after 08:10 (the view was suspended).
std::vector<TimePoint> timesWithAHole() {
    // Samples at 0 s to 600 s give 301 entries and those at 900 s to 1800 s give 451, so the list
    // holds 752. Index 300 is 08:10:00 and index 301 is 08:15:00: neighbours by index, five
    // minutes apart by time.
    std::vector<TimePoint> t;
    for (auto at = kStart; at <= kStart + 30min; at += 2s)
        if (at <= kStart + 10min || at >= kStart + 15min) t.push_back(at);
    return t;
}

class ReplayViewTest : public ::testing::Test {
protected:
    // The tests type and expect clock times such as 08:17:30, while kStart is 08:00 in UTC. Fixing
    // the zone keeps them from depending on the machine's own, and tzset makes the C library take
    // up the changed variable.
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    std::vector<TimePoint> times = timesWithAHole();
    // Gives the index of the first sample at or after the offset, by binary search, so `times`
    // must stay in ascending order. An offset in the hole lands on its far edge: 12min gives 301,
    // the same as 15min. Past 30min it would give times.size(), which is no valid position.
    std::size_t at(std::chrono::seconds after) {
        return static_cast<std::size_t>(std::lower_bound(times.begin(), times.end(), kStart + after) -
                                        times.begin());
    }
};

platform::term::KeyEvent ch(int c) { return platform::term::KeyEvent::character(static_cast<char32_t>(c)); }
platform::term::KeyEvent fn(platform::term::KeyCode c) { return platform::term::KeyEvent::named(c); }

TEST_F(ReplayViewTest, StepsOfASampleAMinuteAndTenMinutesOverTheRecordedTimes) {
    struct Case {
        std::chrono::seconds from;
        platform::term::KeyEvent key;
        std::chrono::seconds to;
    };
    // Minute and ten-minute steps go by recorded time, not by a count of samples: `]` from 120 s
    // moves from index 60 to index 90. From 540 s, `}` aims at 1140 s, which lies beyond the hole
    // and was sampled, so it lands there exactly.
    const std::vector<Case> cases = {
        {0s, fn(platform::term::KeyCode::Right), 2s},
        {0s, fn(platform::term::KeyCode::Left), 0s},  // the first sample stays
        {120s, fn(platform::term::KeyCode::Left), 118s},
        {120s, ch(']'), 180s},
        {120s, ch('['), 60s},
        {30s, ch('['), 0s},
        {120s, ch('}'), 900s},    // 08:12 is in the hole: the first sample after
                                  // it, 08:15
        {1200s, ch('{'), 600s},   // 08:10 is the last sample before the hole
        {1790s, ch('}'), 1800s},  // past the end: the last sample
        {540s, ch('}'), 1140s},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh view, so no position, typed text or message carries over from the
        // case before.
        ReplayView v;
        v.position = at(c.from);
        SCOPED_TRACE(std::to_string(c.from.count()) + " key " + std::to_string(static_cast<int>(c.key.code)) +
                     "/" + std::to_string(static_cast<unsigned>(c.key.rune)));
        // The key counts as handled even where the position can't move, as with Left on the first
        // sample.
        EXPECT_EQ(applyReplayKey(v, c.key, ModalKind::None, times), ReplayKey::Handled);
        EXPECT_EQ(times[v.position], kStart + c.to);
    }
}

TEST_F(ReplayViewTest, GoToATypedTimeAndKeysAreLeftAloneWhenTheyAreNotTheReplays) {
    ReplayView v;
    // The `g` opens the prompt and is not part of the text; the characters after it are collected
    // in `typing`.
    for (int c : {'g', '0', '8', ':', '1', '7', ':', '3', '0'})
        applyReplayKey(v, ch(c), ModalKind::None, times);
    EXPECT_EQ(v.typing, "08:17:30");
    applyReplayKey(v, ch('\r'), ModalKind::None, times);
    // `typing` is an optional, so this checks that the prompt is closed, not that its text is
    // empty.
    EXPECT_FALSE(v.typing);
    EXPECT_EQ(times[v.position], kStart + 17min + 30s);

    // This entry ends with a line feed where the first ended with a carriage return; both must
    // work as Enter.
    for (int c : {'g', '9', '9', ':', '0', '0', '\n'}) applyReplayKey(v, ch(c), ModalKind::None, times);
    EXPECT_THAT(v.message, HasSubstr("HH:MM"));
    EXPECT_EQ(times[v.position], kStart + 17min + 30s);  // a wrong time moves nothing

    // Backspace (0x7f) and then Escape (0x1b) arrive as plain characters, and Escape closes the
    // prompt. The int{} casts are needed because a braced list in a range-for must have a single
    // element type.
    for (int c : {int{'g'}, int{'0'}, int{'8'}, 0x7f, 0x1b}) applyReplayKey(v, ch(c), ModalKind::None, times);
    EXPECT_FALSE(v.typing);

    EXPECT_EQ(sampleAtClock("08:12", kStart, times), at(15min));  // in the hole: the sample after it
    // Each text breaks one rule of HH:MM or HH:MM:SS: a one-digit hour, a letter for a digit, hour
    // 24, minute 60, seconds begun but missing, and second 61. The result is an optional, so a
    // valid index 0 would not pass for a refusal.
    for (const char* wrong : {"8:12", "08:1x", "24:00", "08:60", "08:12:", "08:12:61"})
        EXPECT_FALSE(sampleAtClock(wrong, kStart, times)) << wrong;

    // Cancel and terminate are off; sampling keys do nothing; the rest goes to the view.
    ReplayView w;
    EXPECT_EQ(applyReplayKey(w, ch('K'), ModalKind::None, times), ReplayKey::Handled);
    EXPECT_THAT(w.message, HasSubstr("cancel and terminate are off"));
    EXPECT_EQ(applyReplayKey(w, ch('r'), ModalKind::None, times), ReplayKey::Handled);
    EXPECT_EQ(applyReplayKey(w, ch('q'), ModalKind::None, times), ReplayKey::NotMine);
    EXPECT_EQ(applyReplayKey(w, ch('2'), ModalKind::None, times), ReplayKey::NotMine);
    EXPECT_EQ(applyReplayKey(w, fn(platform::term::KeyCode::Down), ModalKind::None, times),
              ReplayKey::NotMine);
    // While the help is open, even a key of the time line is left to the view, which is why the
    // position checked below is still 0.
    EXPECT_EQ(applyReplayKey(w, fn(platform::term::KeyCode::Right), ModalKind::Help, times),
              ReplayKey::NotMine);
    EXPECT_EQ(w.position, 0u);
}

TEST_F(ReplayViewTest, SpacePlaysAtOneTenAndSixtyTimesAndPlayingStopsAtTheEnd) {
    ReplayView v;
    std::vector<int> speeds;
    // A new view starts paused at speed 0, so four presses go once round the cycle and end paused
    // again.
    for (int i = 0; i < 4; ++i) {
        applyReplayKey(v, ch(' '), ModalKind::None, times);
        speeds.push_back(v.speed);
    }
    EXPECT_EQ(speeds, (std::vector<int>{1, 10, 60, 0}));
    EXPECT_FALSE(playReplay(v, 10s, times));  // paused

    v.speed = 1;
    // The samples are 2 s apart, so 1.5 s at speed 1 is not enough to move. The time is kept in
    // `played`, and the next 0.5 s completes the step.
    EXPECT_FALSE(playReplay(v, 1.5s, times));
    EXPECT_TRUE(playReplay(v, 0.5s, times));  // 2 s of recorded time: the next sample
    EXPECT_EQ(v.position, 1u);
    v.speed = 60;
    playReplay(v, 1s, times);  // a minute of recording a second
    // Playing went on from index 1, at 2 s; one second at speed 60 adds 60 s of recording, which
    // gives 62 s.
    EXPECT_EQ(times[v.position], kStart + 62s);
    // Playing across the hole takes no time for it: the next sample follows the last before it.
    v.position = at(10min);
    // Clears the time carried over from the earlier steps, so that the second played next starts
    // from nothing.
    v.played = 0;
    v.speed = 1;
    playReplay(v, 1s, times);
    EXPECT_EQ(times[v.position], kStart + 10min);
    v.speed = 60;
    // An hour at speed 60 is far more than the recording has left. The position must stop on the
    // last index, and the speed must drop to 0 as if paused.
    playReplay(v, 1h, times);
    EXPECT_EQ(v.position, times.size() - 1);
    EXPECT_EQ(v.speed, 0);
}

TEST_F(ReplayViewTest, TheScreenSaysItIsARecordingOfWhenAndShowsTheTimeLine) {
    monitor::Snapshot snap;
    snap.takenAt = kStart + 17min;
    snap.server.version = "15.10";
    snap.connectionsUsed = 7;
    snap.maxConnections = 100;
    ReplayView v;
    v.position = at(17min);
    // The view is held by pointer, so the later change to v.typing shows in the next drawing
    // without building the inputs again.
    ReplayInputs replay{&v, times};
    LiveInputs in;
    in.host = "/run/pg";
    in.database = "shop";
    in.user = "watcher";
    in.current = &snap;
    in.now = snap.takenAt;
    in.replay = &replay;
    for (const dash::Glyphs* g : {&dash::unicodeGlyphs(), &dash::asciiGlyphs()}) {
        const auto canvas = drawLive(in, ViewState{}, 80, 24, *g);
        EXPECT_THAT(canvas.line(0), HasSubstr("RECORDING 2027-01-15 08:17:00"));
        EXPECT_THAT(canvas.line(0), Not(HasSubstr("refresh")));
        const std::string bottom = canvas.line(23);
        EXPECT_THAT(bottom, HasSubstr("08:17:00 "));
        // At 17min the index is 301 + (1020 - 900) / 2 = 361. The screen counts from one, so the
        // text looked for is "362/752 paused".
        EXPECT_THAT(bottom, HasSubstr(std::to_string(v.position + 1) + "/" + std::to_string(times.size()) +
                                      " paused"));
        EXPECT_THAT(bottom, HasSubstr(g->unicode ? "●" : "o"));
        EXPECT_THAT(bottom, Not(HasSubstr("cancel")));
    }
    v.typing = "08:1";
    EXPECT_THAT(drawLive(in, ViewState{}, 80, 24, dash::unicodeGlyphs()).line(23),
                HasSubstr("go to (HH:MM or HH:MM:SS, Enter): 08:1_"));
}

TEST_F(ReplayViewTest, ATabNotShownWhenTheSampleWasTakenSaysItsFiguresWereNotRecorded) {
    monitor::Snapshot snap;
    snap.takenAt = kStart + 17min;
    ReplayView v;
    v.position = at(17min);
    ReplayInputs replay{&v, times};
    LiveInputs in;
    in.current = &snap;
    in.now = snap.takenAt;
    in.replay = &replay;
    monitor::TabFigures locksOnly;
    // An empty list means that the locks were read and there were none, which differs from a list
    // that is absent.
    locksOnly.locks = std::vector<monitor::LockInfo>{};
    monitor::Snapshot sized = snap;
    sized.databases = std::vector<monitor::DatabaseStat>{{"shop", 8192, 70, 900, 100, true}};
    sized.tables = std::vector<monitor::TableStat>{};
    in.disk = &sized;
    struct Case {
        LiveTab tab;
        const monitor::TabFigures* figures;
        const char* says;
    };
    // The text depends on what the tab itself needs: figures for the locks do not make the
    // activity, replication or disk tab count as recorded.
    const Case cases[] = {
        {LiveTab::Activity, nullptr, kNotRecorded},
        {LiveTab::Activity, &locksOnly, kNotRecorded},  // the lock tab showed, not this one
        {LiveTab::Replication, nullptr, kNotRecorded},
        {LiveTab::Locks, nullptr, "the locks were not recorded at this time"},
        {LiveTab::Disk, &locksOnly, kNotRecorded},  // the sizes of an earlier sample, no ages
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.tab));
        ViewState state;
        state.tab = c.tab;
        in.tabs = c.figures;
        std::string screen;
        // The lines are joined so that the check does not depend on where a tab puts its message.
        for (const auto& line : drawLive(in, state, 120, 40, dash::unicodeGlyphs()).lines())
            screen += line + "\n";
        EXPECT_THAT(screen, HasSubstr(c.says)) << screen;
        in.replay = nullptr;  // the live view says none of it
        screen.clear();
        for (const auto& line : drawLive(in, state, 120, 40, dash::unicodeGlyphs()).lines())
            screen += line + "\n";
        EXPECT_THAT(screen, Not(HasSubstr("not recorded"))) << screen;
        // The pointer was cleared for the live drawing; without putting it back, the next case
        // would be drawn as live and its message would be absent.
        in.replay = &replay;
    }
}

}  // namespace
}  // namespace quillmoor::live::screen
