#include "monitor/actions.hpp"

#include <gtest/gtest.h>

#include "monitor/scripted_server_test.hpp"

namespace quillmoor::monitor {
namespace {
namespace pg = platform::pg;
using testing::fails;
using testing::rows;
using testing::ScriptedServer;

const std::vector<pg::ColumnDef> boolColumn = {{"signalled", 16}};

TEST(Actions, StatementsNameTheFunctionAndThePid) {
    EXPECT_EQ(signalStatement(Signal::cancel, 4242), "SELECT pg_catalog.pg_cancel_backend(4242)");
    EXPECT_EQ(signalStatement(Signal::terminate, 7), "SELECT pg_catalog.pg_terminate_backend(7)");
}

TEST(Actions, TheServersAnswerOrErrorComesBack) {
    struct Case {
        const char* name;
        testing::Answer answer;
        bool ok;
        bool signalled;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"signalled", rows(boolColumn, {{"t"}}), true, true, ""},
        {"no such backend", rows(boolColumn, {{"f"}}), true, false, ""},
        {"refused", fails("ERROR:  permission denied to cancel query"), false, false,
         "permission denied to cancel query"},
        {"no row", rows(boolColumn, {}), false, false, "unexpected answer"},
        {"NULL", rows(boolColumn, {{std::nullopt}}), false, false, "NULL"},
        {"other text", rows(boolColumn, {{"yes"}}), false, false, "unexpected answer"},
    };
    for (const Case& c : cases) {
        for (Signal signal : {Signal::cancel, Signal::terminate}) {
            ScriptedServer server;
            server.answers = {c.answer};
            auto outcome = signal == Signal::cancel ? cancelBackend(server.exec(), 99)
                                                    : terminateBackend(server.exec(), 99);
            EXPECT_EQ(server.asked, std::vector<std::string>{signalStatement(signal, 99)}) << c.name;
            ASSERT_EQ(outcome.ok(), c.ok) << c.name << ": " << outcome.error();
            if (c.ok)
                EXPECT_EQ(outcome.value(), c.signalled) << c.name;
            else
                EXPECT_NE(outcome.error().find(c.error), std::string::npos)
                    << c.name << ": " << outcome.error();
        }
    }
}

TEST(Actions, PidsNoServerProcessCanHaveAreNotSent) {
    for (std::int64_t pid : {std::int64_t{0}, std::int64_t{-5}, std::int64_t{2147483648}}) {
        ScriptedServer server;
        auto outcome = signalBackend(server.exec(), Signal::terminate, pid);
        EXPECT_FALSE(outcome.ok()) << pid;
        EXPECT_TRUE(server.asked.empty()) << pid;
    }
}

}  // namespace
}  // namespace quillmoor::monitor
