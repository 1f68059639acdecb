// The sessions listed: sorted by each key both ways, filtered by text, cut at a duration.
#include "live/screen/session_order.hpp"

#include <gtest/gtest.h>

namespace quillmoor::live::screen {
namespace {

monitor::Backend session(std::int64_t pid, std::string user, std::optional<double> seconds,
                         std::string app = "", std::string query = "select 1") {
    monitor::Backend b;
    b.pid = pid;
    b.user = std::move(user);
    b.database = "shop";
    b.application = std::move(app);
    b.state = "active";
    b.durationSeconds = seconds;
    b.query = std::move(query);
    return b;
}

std::vector<std::int64_t> pids(const std::vector<monitor::Backend>& shown) {
    std::vector<std::int64_t> out;
    for (const auto& b : shown) out.push_back(b.pid);
    return out;
}

const std::vector<monitor::Backend> kSessions = {
    session(30, "zed", 5, "psql", "select * from Orders"), session(10, "amy", 700, "app"),
    session(20, "Bob", std::nullopt, "app"), session(40, "amy", 5, "cron", "vacuum orders")};
const std::map<std::int64_t, monitor::ProcessUsage> kUsage = {{30, {80, 1000, 0.0, 0.0}},
                                                              {40, {5, 9000, 100.0, 0.0}}};

TEST(SessionOrder, EachKeySortsBothWaysWithTiesByPidAndMissingFiguresLast) {
    struct Case {
        SortKey key;
        bool reversed;
        std::vector<std::int64_t> order;
    };
    const Case cases[] = {
        {SortKey::Duration, false, {10, 30, 40, 20}},    {SortKey::Duration, true, {30, 40, 10, 20}},
        {SortKey::Pid, false, {10, 20, 30, 40}},         {SortKey::Pid, true, {40, 30, 20, 10}},
        {SortKey::User, false, {10, 40, 20, 30}},        {SortKey::User, true, {30, 20, 10, 40}},
        {SortKey::Application, false, {10, 20, 40, 30}}, {SortKey::Cpu, false, {30, 40, 10, 20}},
        {SortKey::Cpu, true, {40, 30, 10, 20}},          {SortKey::Memory, false, {40, 30, 10, 20}},
        {SortKey::Io, false, {40, 30, 10, 20}},
    };
    for (const auto& c : cases) {
        SessionOrder order;
        order.key = c.key;
        order.reversed = c.reversed;
        EXPECT_EQ(pids(shownSessions(kSessions, order, kUsage)), c.order)
            << static_cast<int>(c.key) << (c.reversed ? " reversed" : "");
    }
}

TEST(SessionOrder, TheFilterMatchesAnyNamedFieldWhateverTheCaseAndTheMinimumCutsShortOnes) {
    SessionOrder order;
    order.filter = "ORDERS";
    EXPECT_EQ(pids(shownSessions(kSessions, order, {})), (std::vector<std::int64_t>{30, 40}));
    order.filter = "bob";
    EXPECT_EQ(pids(shownSessions(kSessions, order, {})), (std::vector<std::int64_t>{20}));
    order.filter = "";
    order.minimumSeconds = 10;
    EXPECT_EQ(pids(shownSessions(kSessions, order, {})), (std::vector<std::int64_t>{10}));
}

TEST(SessionOrder, TheTitleSaysWhatIsNotTheDefault) {
    SessionOrder order;
    EXPECT_EQ(orderTitle(order), "");
    order.key = SortKey::Cpu;
    order.reversed = true;
    order.filter = "app\x1b";
    order.minimumSeconds = 60;
    EXPECT_EQ(orderTitle(order), "by cpu reversed, filter \"app\\x1b\", over 1m00s");
    int m = 0;
    std::vector<int> steps;
    for (int i = 0; i < 5; ++i) steps.push_back(m = nextMinimum(m));
    EXPECT_EQ(steps, (std::vector<int>{1, 10, 60, 600, 0}));
}

}  // namespace
}  // namespace quillmoor::live::screen
