// The sessions tab's usage columns: present with figures when the backends' processes could be
// read, absent (not zero) when not, and left out where the screen is narrow.
#include "live/screen/sessions_tab.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "live/screen/panels.hpp"

namespace quillmoor::live::screen {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace dash = platform::dash;

monitor::Snapshot twoBackends() {
    monitor::Snapshot s;
    s.maxConnections = 100;
    for (std::int64_t pid : {4242, 4243}) {
        monitor::Backend b;
        b.pid = pid;
        b.user = "app";
        b.state = "active";
        b.durationSeconds = 3;
        b.query = "select " + std::to_string(pid);
        s.backends.push_back(b);
    }
    return s;
}

std::string queriesOf(const LiveInputs& in, int width) {
    const auto canvas = drawLive(in, ViewState{}, width, 24, dash::unicodeGlyphs());
    std::string all;
    for (const auto& line : canvas.lines()) all += line + "\n";
    return all;
}

TEST(SessionsTab, CpuAndMemoryShowWhereTheyWereMeasuredAndNowhereElse) {
    const auto s = twoBackends();
    LiveInputs in;
    in.current = &s;
    EXPECT_THAT(queriesOf(in, 80), Not(HasSubstr("cpu%")));
    in.usage[4242] = monitor::ProcessUsage{97.5, 12 << 20, 0.0, 4096.0};
    const std::string wide = queriesOf(in, 120);
    EXPECT_THAT(wide, HasSubstr("cpu%"));
    EXPECT_THAT(wide, HasSubstr("io/s"));
    EXPECT_THAT(wide, HasSubstr("4242    98 12.0 MiB   4.0 KiB"));
    EXPECT_THAT(wide, HasSubstr("4243     -        -         -"));  // not measured yet: no figure
    const std::string medium = queriesOf(in, 80);
    EXPECT_THAT(medium, HasSubstr("cpu%"));
    EXPECT_THAT(medium, Not(HasSubstr("io/s")));
    EXPECT_THAT(queriesOf(in, 40), Not(HasSubstr("cpu%")));
}

}  // namespace
}  // namespace quillmoor::live::screen
