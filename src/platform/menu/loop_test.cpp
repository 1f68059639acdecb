// The event loop on pipes: message order, timers, sizes, quitting and the ways it fails.
#include "platform/menu/loop.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace quillmoor::platform::menu {
namespace {

using namespace std::chrono_literals;

// Runs `runLoop` against real pipes for keys and resize notices, with closures standing in for the
// size query and the output, so no terminal is needed. `SetUp` opens the pipes and wires them into
// `sources`. A test then builds a program with `recorder`, runs the loop to its end, and compares
// `seen` (what update received) and `frames` (what was painted) with the expected lists. `runLoop`
// returns only when the run is over, so input is written either before the call or from inside the
// update callback.
struct Ping {
    int n;
};

// Pipes for keys and resize notices, a settable size, and the frames written.
struct LoopFixture : ::testing::Test {
    // -1 marks a descriptor that is not open; `TearDown` skips those.
    int keys[2]{-1, -1};
    int resize[2]{-1, -1};
    int writeOnly = -1;
    WindowSizeMsg size{80, 24};
    bool sizeFails = false;
    std::vector<std::string> frames;
    std::vector<std::string> seen;  // what update received, in order
    LoopSources sources;

    void SetUp() override {
        ASSERT_EQ(pipe(keys), 0);
        // Non-blocking because `drainResize` reads until nothing is left: with the write end still
        // open, a blocking read would hang once the pipe was empty.
        ASSERT_EQ(pipe2(resize, O_NONBLOCK), 0);
        sources.inputFd = keys[0];
        sources.resizeFd = resize[0];
        sources.drainResize = [this] {
            char buf[64];
            while (read(resize[0], buf, sizeof buf) > 0) {
            }
        };
        sources.querySize = [this]() {
            if (sizeFails) return sys::Result<WindowSizeMsg>::failure("no size");
            return sys::Result<WindowSizeMsg>::success(size);
        };
        sources.write = [this](std::string_view f) { frames.emplace_back(f); };
    }
    void TearDown() override {
        // `std::exchange` puts -1 back, so a second `TearDown` in the same test does not close a
        // number that may by then belong to another descriptor.
        for (int* fd : {&keys[0], &keys[1], &resize[0], &resize[1], &writeOnly})
            if (*fd >= 0) close(std::exchange(*fd, -1));
    }
    void type(const std::string& bytes) {
        ASSERT_EQ(write(keys[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }

    std::string describe(const Msg& msg) {
        if (auto k = msg.as<KeyMsg>()) return "key:" + k->name;
        if (auto w = msg.as<WindowSizeMsg>())
            return "size:" + std::to_string(w->width) + "x" + std::to_string(w->height);
        if (auto p = msg.as<Ping>()) return "ping:" + std::to_string(p->n);
        return "other";
    }

    // A program whose view is the last message it saw; `react` chooses the command.
    Program recorder(std::function<Cmd(const Msg&)> react, Cmd first = {}) {
        Program p;
        p.init = [first] { return first; };
        // The message is recorded before `react` runs, so a callback that quits or throws still
        // leaves its entry in `seen`.
        p.update = [this, react](const Msg& msg) {
            seen.push_back(describe(msg));
            return react(msg);
        };
        p.view = [this] { return seen.empty() ? std::string("start") : "seen " + seen.back(); };
        return p;
    }
};

TEST_F(LoopFixture, SizeFirstThenEveryKeyOfEachRead) {
    int js = 0;
    Program p = recorder([this, &js](const Msg& msg) {
        auto k = msg.as<KeyMsg>();
        if (k && k->name == "up") type("jj");  // the next read, two keys in it
        if (k && k->name == "j") ++js;
        // The first "j" makes the count 1 and the run goes on; the second makes it 2 and quits.
        // Reaching the quit therefore needs both keys of the "jj" read delivered as separate
        // messages.
        return js == 2 ? Cmd::quit() : Cmd();
    });
    type("\x1b[A");
    auto r = runLoop(p, sources);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r.value(), Outcome::Quit);
    EXPECT_EQ(seen, (std::vector<std::string>{"size:80x24", "key:up", "key:j", "key:j"}));
    // All keys are handled within the first period: one frame, the newest view, at width 80.
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames.front(), "seen key:j\x1b[80D");
}

TEST_F(LoopFixture, QuitPaintsTheLatestViewBeforeEnding) {
    Program p = recorder([](const Msg& msg) { return msg.is<KeyMsg>() ? Cmd::quit() : Cmd(); });
    type("x");
    auto r = runLoop(p, sources);
    ASSERT_TRUE(r) << r.error();
    ASSERT_FALSE(frames.empty());
    // A search, not an equality: if a frame was already painted, the last one starts with
    // sequences erasing it.
    EXPECT_NE(frames.back().find("seen key:x"), std::string::npos);
}

TEST_F(LoopFixture, MessagesOnTheirWayReachUpdateBeforeTheQuit) {
    // The key "b" arrives while the quit returned for "a" is on its way: it is still delivered.
    Program p = recorder([this](const Msg& msg) {
        auto k = msg.as<KeyMsg>();
        if (k && k->name == "a") {
            type("b");
            return Cmd::quit();
        }
        return Cmd();
    });
    type("a");
    auto r = runLoop(p, sources);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(seen, (std::vector<std::string>{"size:80x24", "key:a", "key:b"}));
}

TEST_F(LoopFixture, TimerYieldsItsMessageOnceAfterTheInterval) {
    // Taken before the loop starts, so the measured span contains the whole 20 ms timer. Only a
    // lower bound is checked, as a busy machine may deliver late.
    auto begun = std::chrono::steady_clock::now();
    Program p = recorder(
        [](const Msg& msg) {
            auto ping = msg.as<Ping>();
            // This timer starts from update, the 20 ms one from init, so both ways of issuing a
            // command are exercised.
            if (ping && ping->n == 1) return Cmd::timer(1ms, [] { return Msg(Ping{2}); });
            if (ping && ping->n == 2) return Cmd::quit();
            return Cmd();
        },
        Cmd::timer(20ms, [] { return Msg(Ping{1}); }));
    auto r = runLoop(p, sources);
    ASSERT_TRUE(r) << r.error();
    EXPECT_GE(std::chrono::steady_clock::now() - begun, 20ms);
    EXPECT_EQ(seen, (std::vector<std::string>{"size:80x24", "ping:1", "ping:2"}));
}

TEST_F(LoopFixture, ResizeNoticeAsksTheSizeAgainAndSetsTheWidth) {
    Program p = recorder([this](const Msg& msg) {
        if (auto w = msg.as<WindowSizeMsg>(); w && w->width == 80) {
            // The new size is set before the notice is written, so the query it triggers reads
            // 120x40. That width matches only the quit branch, so no second notice is sent.
            size = {120, 40};
            EXPECT_EQ(write(resize[1], "w", 1), 1);
        }
        if (auto w = msg.as<WindowSizeMsg>(); w && w->width == 120) return Cmd::quit();
        return Cmd();
    });
    auto r = runLoop(p, sources);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(seen, (std::vector<std::string>{"size:80x24", "size:120x40"}));
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back(), "seen size:120x40\x1b[120D");
}

TEST_F(LoopFixture, FailuresEndTheLoopWithoutAFinalFrame) {
    struct Case {
        std::string name;
        std::function<void(LoopFixture&)> arrange;
        std::string wantError;
    };
    const Case cases[] = {
        {"end of input",
         [](LoopFixture& f) {
             // Closing the only write end makes the loop's read report end of file; the -1 below
             // keeps `TearDown` from closing it again.
             close(f.keys[1]);
             f.keys[1] = -1;
         },
         "end of input"},
        {"invalid UTF-8", [](LoopFixture& f) { f.type("\xc3("); }, "input is not valid UTF-8"},
        // Polls as readable, but reading a descriptor open only for writing fails.
        {"read failure",
         [](LoopFixture& f) {
             // Kept in the fixture so `TearDown` closes it; `keys[0]` is still closed through its
             // own field.
             f.writeOnly = open("/dev/null", O_WRONLY);
             f.sources.inputFd = f.writeOnly;
         },
         "read input: bad file descriptor"},
        {"size query", [](LoopFixture& f) { f.sizeFails = true; }, "no size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run `SetUp` once, so its pipes are closed before new ones
        // overwrite them. `SetUp` also points `inputFd` back at a pipe after a case changed it,
        // but the recorded lists and `sizeFails` must be reset by hand.
        TearDown();
        frames.clear();
        seen.clear();
        sizeFails = false;
        SetUp();
        c.arrange(*this);
        // Never quits, so only the arranged failure can end the run.
        Program p = recorder([](const Msg&) { return Cmd(); });
        auto r = runLoop(p, sources);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.wantError);
        EXPECT_TRUE(frames.empty());
    }
}

TEST_F(LoopFixture, ExceptionsFromTheProgramPassThrough) {
    // No key is typed: the initial size message is enough to trigger the throw. The explicit
    // return type is needed because a body that only throws would be deduced as void.
    Program p = recorder([](const Msg&) -> Cmd { throw std::runtime_error("model broke"); });
    EXPECT_THROW(runLoop(p, sources), std::runtime_error);
}

}  // namespace
}  // namespace quillmoor::platform::menu
