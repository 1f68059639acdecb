#include "platform/pg/kept_plans.hpp"

#include <gtest/gtest.h>

namespace quillmoor::platform::pg {
namespace {

constexpr std::string_view kOpening = "SELECT set_config('statement_timeout', '750', true); ";

TEST(KeptPlans, ABodyIsPreparedOnceAndExecutedByNameAfter) {
    KeptPlans plans;
    const auto first = plans.textFor(kOpening, "SELECT 1");
    EXPECT_TRUE(first.fresh);
    EXPECT_EQ(first.sql,
              std::string(kOpening) + "PREPARE quillmoor_plan_1 AS SELECT 1; EXECUTE quillmoor_plan_1");
    plans.succeeded("SELECT 1");
    const auto second = plans.textFor(kOpening, "SELECT 1");
    EXPECT_FALSE(second.fresh);
    EXPECT_EQ(second.sql, std::string(kOpening) + "EXECUTE quillmoor_plan_1");
    // Another body gets a plan of its own; the first keeps its.
    EXPECT_EQ(plans.textFor("", "SELECT 2").sql,
              "PREPARE quillmoor_plan_2 AS SELECT 2; EXECUTE quillmoor_plan_2");
    plans.succeeded("SELECT 2");
    EXPECT_EQ(plans.textFor("", "SELECT 1").sql, "EXECUTE quillmoor_plan_1");
    EXPECT_EQ(plans.size(), 2u);
}

TEST(KeptPlans, AFailedPreparationIsTriedAgainUnderANewName) {
    // The server may have kept the statement although the text as a whole failed (the execution
    // timed out after the preparation): the same name again would be refused as a duplicate.
    KeptPlans plans;
    EXPECT_EQ(plans.textFor("", "SELECT 1").sql,
              "PREPARE quillmoor_plan_1 AS SELECT 1; EXECUTE quillmoor_plan_1");
    EXPECT_EQ(plans.textFor("", "SELECT 1").sql,
              "PREPARE quillmoor_plan_2 AS SELECT 1; EXECUTE quillmoor_plan_2");
    plans.succeeded("SELECT 1");
    EXPECT_EQ(plans.textFor("", "SELECT 1").sql, "EXECUTE quillmoor_plan_2");
}

TEST(KeptPlans, AForgottenPlanIsPreparedAgain) {
    KeptPlans plans;
    plans.textFor("", "SELECT 1");
    plans.succeeded("SELECT 1");
    plans.forget("SELECT 1");
    EXPECT_EQ(plans.size(), 0u);
    const auto again = plans.textFor("", "SELECT 1");
    EXPECT_TRUE(again.fresh);
    EXPECT_EQ(again.sql, "PREPARE quillmoor_plan_2 AS SELECT 1; EXECUTE quillmoor_plan_2");
}

TEST(KeptPlans, NoMoreThanTheBoundAreEverLeftOnTheServer) {
    KeptPlans plans;
    for (std::size_t n = 1; n <= KeptPlans::kMost; ++n) {
        const std::string body = "SELECT " + std::to_string(n);
        EXPECT_EQ(plans.textFor("", body).sql.find("DEALLOCATE"), std::string::npos) << n;
        plans.succeeded(body);
    }
    EXPECT_EQ(plans.size(), KeptPlans::kMost);
    // One more drops them all first, and the earlier bodies are prepared anew.
    const auto next = plans.textFor("O; ", "SELECT 0");
    EXPECT_EQ(next.sql,
              "O; DEALLOCATE ALL; PREPARE quillmoor_plan_17 AS SELECT 0; EXECUTE quillmoor_plan_17");
    plans.succeeded("SELECT 0");
    EXPECT_EQ(plans.size(), 1u);
    EXPECT_TRUE(plans.textFor("", "SELECT 1").fresh);
}

}  // namespace
}  // namespace quillmoor::platform::pg
