// Tests of the marked sessions: a mark follows its session and not its pid, goes with the
// session, and the question names how many and whose.
#include "live/screen/marks.hpp"

#include <gtest/gtest.h>

namespace quillmoor::live::screen {
namespace {

monitor::Backend session(std::int64_t pid, std::int64_t started, std::string user = "app",
                         std::string state = "active") {
    monitor::Backend b;
    b.pid = pid;
    b.startedMicros = started;
    b.user = std::move(user);
    b.state = std::move(state);
    return b;
}

monitor::Snapshot sample(std::vector<monitor::Backend> backends) {
    monitor::Snapshot s;
    s.backends = std::move(backends);
    return s;
}

TEST(LiveMarks, AMarkIsOfTheSessionNotOfItsPid) {
    std::vector<Mark> marks;
    const auto first = session(41, 1000);
    toggleMark(marks, first);
    EXPECT_TRUE(isMarked(marks, first));
    // A later backend that took over the pid is another session.
    EXPECT_FALSE(isMarked(marks, session(41, 2000)));
    EXPECT_FALSE(isMarked(marks, session(42, 1000)));
    toggleMark(marks, session(42, 1000));
    toggleMark(marks, first);  // again: the mark comes off, the other stays
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].pid, 42);
    // A session whose start is hidden from the role is still told apart by its pid.
    monitor::Backend hidden = session(50, 0);
    hidden.startedMicros.reset();
    toggleMark(marks, hidden);
    EXPECT_TRUE(isMarked(marks, hidden));
    EXPECT_FALSE(isMarked(marks, session(50, 0)));
}

TEST(LiveMarks, MarksGoWithTheirSessionsAndFollowWhatTheyDo) {
    std::vector<Mark> marks;
    for (const auto& b : {session(10, 1), session(11, 1), session(12, 1), session(13, 1)})
        toggleMark(marks, b);
    // 10 ended, 11's pid now names a new backend, 12 went idle, 13 is as it was.
    followMarks(marks,
                sample({session(11, 9), session(12, 1, "app", "idle in transaction"), session(13, 1)}));
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].pid, 12);
    EXPECT_TRUE(marks[0].idle);
    EXPECT_EQ(marks[1].pid, 13);
    EXPECT_FALSE(marks[1].idle);
    followMarks(marks, sample({}));
    EXPECT_TRUE(marks.empty());
}

TEST(LiveMarks, TheQuestionNamesHowManyAndWhose) {
    auto marksOf = [](std::vector<std::string> users) {
        std::vector<Mark> marks;
        std::int64_t pid = 100;
        for (auto& user : users) marks.push_back(Mark{pid++, 1, user, 7, false});
        return marks;
    };
    struct Case {
        bool cancel;
        std::vector<std::string> users;
        std::size_t leftOut;
        std::string question;
    };
    const Case cases[] = {
        {true, {"alice", "bob", "bob"}, 0, "Cancel the queries of 3 marked sessions (users alice, bob)?"},
        {false, {"alice", "alice"}, 0, "Terminate the backends of 2 marked sessions (user alice)?"},
        {true,
         {"alice"},
         1,
         "Cancel the query of 1 marked session (user alice)? 1 other marked session has no running query "
         "and is left out."},
        {true,
         {"alice", "bob"},
         2,
         "Cancel the queries of 2 marked sessions (users alice, bob)? 2 other marked sessions have no "
         "running query and are left out."},
        {false,
         {"a", "b", "c", "d", "e"},
         0,
         "Terminate the backends of 5 marked sessions (users a, b, c and 2 more)?"},
        {false, {"", "ev\x1bil"}, 0, "Terminate the backends of 2 marked sessions (users -, ev\\x1bil)?"},
    };
    for (const Case& c : cases) EXPECT_EQ(marksQuestion(c.cancel, marksOf(c.users), c.leftOut), c.question);
}

}  // namespace
}  // namespace quillmoor::live::screen
