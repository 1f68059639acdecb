// Tests of what the status line says when cancels and terminates come back: one session's
// texts as they have always read, and the marked sessions' outcomes said together.
#include "live/request_report.hpp"

#include <gtest/gtest.h>

namespace quillmoor::live {
namespace {

using Outcome = platform::sys::Result<RequestOutcome>;

// Feeds hand-made outcomes to outcomeSaid() and MarkedOutcomes and compares the whole text and the
// error flag, so a change of wording or punctuation shows up. This helper builds an outcome the
// server did answer, with or without a signal sent; Outcome::failure stands for a refusal.
Outcome signalled(bool done, std::vector<std::string> notices = {}) {
    RequestOutcome o;
    o.signalled = done;
    o.notices = std::move(notices);
    return Outcome::success(o);
}

// The 5 and 10 are fixed because no text checked here depends on them.
BackendRequest request(BackendRequestKind kind, std::int64_t pid, std::string user, bool marked = false) {
    return BackendRequest{kind, pid, std::move(user), 5, 10, marked};
}

TEST(RequestReport, OneSessionsOutcomeReadsAsItAlwaysHas) {
    struct Case {
        BackendRequestKind kind;
        Outcome outcome;
        std::string text;
        bool error;
    };
    // Both kinds when the signal was sent, then a session already gone, notices added in order,
    // and a refusal. The last of these and the gone session are the two that count as errors.
    const Case cases[] = {
        {BackendRequestKind::Cancel, signalled(true), "pid 42 (alice): query cancelled", false},
        {BackendRequestKind::Terminate, signalled(true), "pid 42 (alice): backend terminated", false},
        {BackendRequestKind::Cancel, signalled(false),
         "pid 42 (alice): the session has gone; nothing was sent", true},
        {BackendRequestKind::Terminate, signalled(true, {"WARNING: one", "two"}),
         "pid 42 (alice): backend terminated; WARNING: one; two", false},
        {BackendRequestKind::Cancel, Outcome::failure("permission denied to cancel query"),
         "pid 42 (alice): permission denied to cancel query", true},
    };
    for (const Case& c : cases) {
        const Said said = outcomeSaid(request(c.kind, 42, "alice"), c.outcome);
        EXPECT_EQ(said.text, c.text);
        // Printing the text tells which row of the table failed.
        EXPECT_EQ(said.error, c.error) << c.text;
    }
}

TEST(RequestReport, TheMarkedSessionsAreSaidTogetherOnceTheLastOutcomeIsIn) {
    MarkedOutcomes outcomes;
    const std::vector<BackendRequest> cancels = {request(BackendRequestKind::Cancel, 11, "alice", true),
                                                 request(BackendRequestKind::Cancel, 12, "bob", true)};
    outcomes.expect(cancels);
    // One of two is still to come, so there is nothing to say yet.
    EXPECT_FALSE(outcomes.add(cancels[0], signalled(true)));
    const auto all = outcomes.add(cancels[1], signalled(true));
    ASSERT_TRUE(all);
    // With no failures the text gives just the total, then the sessions in the order their
    // outcomes came.
    EXPECT_EQ(all->text, "cancelled 2 queries: pid 11 (alice), pid 12 (bob)");
    EXPECT_FALSE(all->error);

    // Two answers waiting at once: each outcome goes to the oldest; failures lead, with why.
    const std::vector<BackendRequest> ends = {request(BackendRequestKind::Terminate, 21, "carol", true),
                                              request(BackendRequestKind::Terminate, 22, "dan", true),
                                              request(BackendRequestKind::Terminate, 23, "erin", true)};
    // The order of these two calls decides who gets the next outcomes: the first three go to the
    // terminates, and the cancels wait behind them.
    outcomes.expect(ends);
    outcomes.expect(cancels);
    EXPECT_FALSE(outcomes.add(ends[0], signalled(true)));
    EXPECT_FALSE(outcomes.add(ends[1], Outcome::failure("permission denied to terminate process")));
    // A session that has gone counts as a failure, which makes 1 done and 2 failed out of 3.
    const auto mixed = outcomes.add(ends[2], signalled(false));
    ASSERT_TRUE(mixed);
    EXPECT_EQ(
        mixed->text,
        "terminated 1 of 3 backends; pid 22 (dan): permission denied to terminate process; pid 23 (erin): "
        "the session has gone; nothing was sent; done: pid 21 (carol)");
    EXPECT_TRUE(mixed->error);
    // The terminates left the queue with their last outcome, so this one goes to the cancels.
    EXPECT_FALSE(outcomes.add(cancels[0], Outcome::failure("gone away")));
    const auto none = outcomes.add(cancels[1], Outcome::failure("gone away"));
    ASSERT_TRUE(none);
    // Nothing was done, so the count reads 0 of 2 and the closing "done:" part is left out.
    EXPECT_EQ(none->text, "cancelled 0 of 2 queries; pid 11 (alice): gone away; pid 12 (bob): gone away");
    EXPECT_TRUE(none->error);
}

}  // namespace
}  // namespace quillmoor::live
